/*
 * Compares the decoder's frame total from block to block: a change stops the count and withdraws a
 * warning, while bytes without one start the count and in time raise the warning.
 */
#include "link/framewatchdog.h"

#include <QCoreApplication>

#include "link/reporter.h"
#include "protocol/clock.h"

namespace kq {

FrameWatchdog::FrameWatchdog(Reporter& reporter, const Clock& clock,
                             std::function<QString()> describe)
    : reporter_(reporter), clock_(clock), describe_(std::move(describe)) {}

QString FrameWatchdog::WarningText(const QString& settings) {
  return QCoreApplication::translate(
             "kq::FrameWatchdog", "收到数据，但 2 秒内没有一帧有效数据：请检查型号和波特率（%1）")
      .arg(settings);
}

void FrameWatchdog::Reset(uint64_t framesAccepted) {
  // The status text stays as it is; only the state is cleared.
  frames_ = framesAccepted;
  counting_ = false;
  warning_ = false;
}

void FrameWatchdog::OnBlock(std::size_t bytes, uint64_t framesAccepted) {
  if (framesAccepted != frames_) {
    frames_ = framesAccepted;
    counting_ = false;
    if (warning_) {
      warning_ = false;
      reporter_.SetStatus(QCoreApplication::translate("kq::FrameWatchdog", "正在接收数据..."));
    }
    return;
  }
  if (bytes == 0 || warning_) return;
  const int64_t now = clock_.MonotonicMs();
  if (!counting_) {
    counting_ = true;
    sinceMs_ = now;
    return;
  }
  // Checked only when bytes arrive: with no frame between, blocks at 5000 and 7000 ms warn at the
  // second, but a silent line never does.
  if (now - sinceMs_ >= kSilenceMs) {
    warning_ = true;
    reporter_.SetStatus(WarningText(describe_ ? describe_() : QString()));
  }
}

}  // namespace kq
