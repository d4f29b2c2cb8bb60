// What the log tests read files with, and how they make a disk fill up.
#ifndef KQ_TESTS_LINK_LOGFILES_H
#define KQ_TESTS_LINK_LOGFILES_H

#include <sys/resource.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

namespace kq::test {

inline const QByteArray kTxtHeaderLine =
    "RoLL   Pitch    Yaw      ACC_X   ACC_Y   ACC_Z   GYR_X   GYR_Y   GYR_Z   MAG_X   MAG_Y   "
    "MAG_Z\r\n";
inline const QByteArray kCsvHeaderLine =
    "time (UTC),t (s),roll (deg),pitch (deg),yaw (deg),q0 (unitless; scalar),"
    "q1 (unitless),"
    "q2 (unitless),q3 (unitless),acc_x (counts),acc_y (counts),acc_z (counts),gyr_x (counts),"
    "gyr_y (counts),gyr_z (counts),mag_x (counts),mag_y (counts),mag_z (counts),model,"
    "dropped (frames),acc_x (g),acc_y (g),acc_z (g),gyr_x (deg/s),gyr_y (deg/s),"
    "gyr_z (deg/s),mag_x (uT),mag_y (uT),mag_z (uT)\r\n";

inline QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The descriptor this process holds on `path`, also once deleted, or -1.
inline int OpenDescriptorFor(const QString& path) {
  namespace fs = std::filesystem;
  const fs::path target = fs::weakly_canonical(path.toStdString());
  const fs::path deleted = target.string() + " (deleted)";
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const fs::path link = fs::read_symlink(entry.path(), ec);
    if (link == target || link == deleted) {
      return std::stoi(entry.path().filename().string());
    }
  }
  return -1;
}

inline QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// While alive, this process may write files only up to `bytes`, as if the disk
// filled up there: a write across the limit stores its first part, the next fails.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(qint64 bytes) {
    ok_ = ::getrlimit(RLIMIT_FSIZE, &saved_) == 0;
    handler_ = std::signal(SIGXFSZ, SIG_IGN);  // a plain EFBIG instead of the default kill
    rlimit lower = saved_;
    lower.rlim_cur = std::min(static_cast<rlim_t>(bytes), saved_.rlim_max);
    ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  void (*handler_)(int) = SIG_DFL;
  bool ok_ = false;
};

}  // namespace kq::test

#endif  // KQ_TESTS_LINK_LOGFILES_H
