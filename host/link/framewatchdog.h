// Notices a line that carries bytes but no frame the chosen model decodes
// (wrong model, wrong baud rate) and says so in the status bar, instead of
// readouts that freeze while the status claims all is well.
#ifndef KQ_LINK_FRAMEWATCHDOG_H
#define KQ_LINK_FRAMEWATCHDOG_H

#include <QString>
#include <cstdint>
#include <functional>

namespace kq {

class Clock;
class Reporter;

class FrameWatchdog {
 public:
  // Bytes without one valid frame for this long raise the warning.
  static constexpr int64_t kSilenceMs = 2000;

  // `describe` names the current model and baud rate for the warning.
  FrameWatchdog(Reporter& reporter, const Clock& clock, std::function<QString()> describe);

  // After each decoded block: its byte count and the decoder's total of accepted frames.
  void OnBlock(std::size_t bytes, uint64_t framesAccepted);
  // A new session (or the end of one): nothing is known about the line yet.
  // `framesAccepted` is the decoder's total at that moment.
  void Reset(uint64_t framesAccepted);
  bool warning() const { return warning_; }

  // The status text of the warning, for the given description of the settings.
  static QString WarningText(const QString& settings);

 private:
  Reporter& reporter_;
  const Clock& clock_;
  std::function<QString()> describe_;
  uint64_t frames_ = 0;
  bool counting_ = false;  // bytes came since the last frame
  int64_t sinceMs_ = 0;    // when the first of them came
  bool warning_ = false;
};

}  // namespace kq

#endif  // KQ_LINK_FRAMEWATCHDOG_H
