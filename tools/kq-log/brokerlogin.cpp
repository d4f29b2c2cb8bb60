/*
 * Gets a broker login from a file or from two environment variables. The file is opened, proved to
 * be a regular file with private permissions and only then read; the first check that fails fills
 * *why and returns nullopt. The environment gives no reason: nullopt there means that neither
 * variable is set.
 */
#include "brokerlogin.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QtGlobal>

namespace kq::log {

std::optional<BrokerLogin> ReadLoginFile(const QString& path, QString* why) {
  const QString name = QDir::toNativeSeparators(path);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *why = QStringLiteral("cannot read %1: %2").arg(name, file.errorString());
    return std::nullopt;
  }
  // Asked of the open file, so the answer is about what is read.
  struct stat st {};
  if (::fstat(file.handle(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = QStringLiteral("%1 is not a regular file").arg(name);
    return std::nullopt;
  }
  // Only the group's and others' read and write bits count: 0600 and 0400 pass, 0640 is refused.
  if ((st.st_mode & (S_IRGRP | S_IROTH | S_IWGRP | S_IWOTH)) != 0) {
    *why = QStringLiteral(
               "%1 may be read or changed by other users; it holds a password: chmod 600 it")
               .arg(name);
    return std::nullopt;
  }
  // A credentials file is two short lines; anything far longer is not one.
  const QList<QByteArray> lines = file.read(64 * 1024).split('\n');
  auto line = [&lines](qsizetype i) {
    QByteArray text = i < lines.size() ? lines[i] : QByteArray();
    if (text.endsWith('\r')) text.chop(1);
    return QString::fromUtf8(text);
  };
  BrokerLogin login{line(0), line(1)};
  // An empty password passes if the line exists: "bob\n" splits into "bob" and "", while "bob"
  // alone is one piece and is refused.
  if (login.username.isEmpty() || lines.size() < 2) {
    *why = QStringLiteral("%1 must hold a user line and a password line").arg(name);
    return std::nullopt;
  }
  return login;
}

std::optional<BrokerLogin> LoginFromEnvironment() {
  if (!qEnvironmentVariableIsSet(kUserVariable) && !qEnvironmentVariableIsSet(kPasswordVariable)) {
    return std::nullopt;
  }
  // An unset variable reads as an empty string, so a user name set alone gives a login with an
  // empty password.
  return BrokerLogin{qEnvironmentVariable(kUserVariable), qEnvironmentVariable(kPasswordVariable)};
}

}  // namespace kq::log
