/*
 * Formats a run's figures as text and writes lines to standard error. The formatting functions
 * depend on their arguments alone. Console keeps one piece of changing state, whether a status
 * line is on the screen, so that a message can erase it first and the next Status can draw it
 * again.
 */
#include "console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace kq::log {
namespace {

QString Plural(uint64_t n, const char* one, const char* many) {
  return QStringLiteral("%1 %2").arg(n).arg(QString::fromLatin1(n == 1 ? one : many));
}

// A capture counts bytes; `exact` gives every digit of them.
QString OutputCount(const RunFigures::Output& o, bool exact) {
  if (o.kind != u"capture") return Plural(o.count, "row", "rows");
  return exact ? Plural(o.count, "byte", "bytes") : ByteText(o.count);
}

}  // namespace

QString ByteText(uint64_t bytes) {
  if (bytes < 1000) return QStringLiteral("%1 B").arg(bytes);
  const char* units[] = {"kB", "MB", "GB", "TB"};
  double v = double(bytes) / 1000;
  std::size_t u = 0;
  // The limit is 999.95 because one decimal is shown: 999950 bytes would print as "1000.0 kB", so
  // they become "1.0 MB", while 999949 stay "999.9 kB". TB is the last unit, and larger counts
  // keep growing in it.
  while (v >= 999.95 && u + 1 < std::size(units)) {
    v /= 1000;
    ++u;
  }
  return QStringLiteral("%1 %2").arg(v, 0, 'f', 1).arg(QString::fromLatin1(units[u]));
}

QString StatusLine(const RunFigures& f, double framesPerSecond) {
  QStringList parts;
  parts << QStringLiteral("%1 s").arg(f.elapsedS, 0, 'f', 1)
        << QStringLiteral("%1 frames/s").arg(framesPerSecond, 0, 'f', 0) << ByteText(f.bytes)
        << Plural(f.sumFailures, "sum failure", "sum failures");
  for (const RunFigures::Output& o : f.outputs) {
    parts << o.kind + u' ' + (o.open ? OutputCount(o, false) : QStringLiteral("closed"));
  }
  if (!f.broker.isEmpty()) {
    QString broker = QStringLiteral("mqtt ") + f.broker;
    if (f.brokerDropped > 0) broker += QStringLiteral(", %1 dropped").arg(f.brokerDropped);
    parts << broker;
  }
  if (!f.link.isEmpty()) parts << f.link;
  return parts.join(QStringLiteral(" | "));
}

QStringList SummaryLines(const RunFigures& f, const QString& ending) {
  QStringList lines;
  lines << QStringLiteral("%1 after %2 s").arg(ending).arg(f.elapsedS, 0, 'f', 1);
  // Every digit of the count, and a short form where it takes more than three.
  QString bytes = Plural(f.bytes, "byte", "bytes");
  // 1234567 gives "1.2 MB (1234567 bytes)"; 999 stays "999 bytes".
  if (f.bytes >= 1000) bytes = ByteText(f.bytes) + QStringLiteral(" (") + bytes + u')';
  lines << QStringLiteral("received %1, %2 (%3 Euler), %4, %5 dropped")
               .arg(bytes, Plural(f.frames, "frame", "frames"))
               .arg(f.eulerFrames)
               .arg(Plural(f.sumFailures, "sum failure", "sum failures"))
               .arg(f.dropped);
  for (const RunFigures::Output& o : f.outputs) {
    // The three texts go in with one arg call, so a "%1" inside a path is not taken for a
    // placeholder.
    lines << QStringLiteral("%1 %2: %3").arg(o.kind, o.path, OutputCount(o, true));
  }
  if (!f.broker.isEmpty()) {
    QString dropped = QString::number(f.brokerDropped) + QStringLiteral(" dropped");
    if (f.spool) dropped += QStringLiteral(", %1 dropped by the spool").arg(f.brokerSpoolDropped);
    lines << QStringLiteral("mqtt %1: %2 frames published, %3, %4 not sent")
                 .arg(f.broker)
                 .arg(f.brokerPublished)
                 .arg(dropped)
                 .arg(f.brokerQueued);
  }
  return lines;
}

Console::Console() : terminal_(::isatty(STDERR_FILENO) == 1) {}

void Console::Write(const QByteArray& bytes) {
  // Standard error is unbuffered: each line goes out whole, in one write where it can.
  for (qsizetype done = 0; done < bytes.size();) {
    // write may take part of the bytes, or be interrupted by a signal before it takes any; the
    // loop goes on from what was taken. Any other failure drops the rest.
    const ssize_t n = ::write(STDERR_FILENO, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to tell it
    done += n;
  }
}

void Console::Clear() {
  // The carriage return goes to the first column and the escape sequence erases to the end of the
  // line.
  if (shown_) Write("\r\033[K");
  shown_ = false;
}

void Console::Status(const QString& line) {
  if (!terminal_) return;
  QString text = line;
  winsize size{};
  // A line longer than the terminal would wrap, and \r would not take it back.
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 &&
      text.size() >= size.ws_col) {
    // One column stays free: on 80 columns the text is cut to 79 characters. When the width cannot
    // be read, the line goes out uncut.
    text.truncate(size.ws_col - 1);
  }
  // The new text overwrites the old, and the erase after it removes what a longer predecessor
  // left.
  Write("\r" + text.toUtf8() + "\033[K");
  shown_ = true;
}

void Console::Message(const QString& text) {
  Clear();
  Write(QStringLiteral("kq-log: %1\n").arg(text).toUtf8());
}

void Console::EndStatus() { Clear(); }

}  // namespace kq::log
