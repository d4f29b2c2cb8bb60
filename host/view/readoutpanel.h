// The decoded values as text: angle, quaternion and sensor boxes, ranges and
// accuracy, the hex receive log with its flush timer, the received-byte count,
// and the "dis" statistics with the update-rate estimate.
#ifndef KQ_VIEW_READOUTPANEL_H
#define KQ_VIEW_READOUTPANEL_H

#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <span>

#include "protocol/decodersink.h"
#include "protocol/hextext.h"
#include "protocol/livedata.h"
#include "protocol/readouttexts.h"
#include "view/frameclock.h"

class QCheckBox;
class QLineEdit;
class QTimer;
class QWidget;

namespace kq {

class Clock;
class ReadoutEdit;
class ReadoutMemo;

// The widgets the panel draws into, as the window builds them.
struct ReadoutControls {
  std::array<QLineEdit*, 3> euler{};       // Edit1..Edit3: roll, pitch, yaw
  std::array<QLineEdit*, 9> sensors{};     // Edit4..Edit12: acc, gyr, mag; x, y, z each
  std::array<QLineEdit*, 4> quaternion{};  // Edit15..Edit18
  std::array<QLineEdit*, 3> ranges{};      // Edit19..Edit21
  QLineEdit* status = nullptr;             // Edit22 "AUR"
  QLineEdit* rxTotal = nullptr;            // Edit13
  QLineEdit* rate = nullptr;               // Edit41
  // Edit32..Edit40: max and min of roll, pitch, yaw in turn, then the three spans.
  std::array<QLineEdit*, 9> stats{};
  ReadoutMemo* hexLog = nullptr;   // Memo2
  QCheckBox* showHex = nullptr;    // CheckBox13 "显示"
  QCheckBox* showStats = nullptr;  // CheckBox15 "dis"
  QWidget* statsPanel = nullptr;   // Panel1
  QWidget* ratePanel = nullptr;    // Panel2
};

struct AngleStats {
  float rollMax = 0, rollMin = 0, rollSpan = 0;
  float pitchMax = 0, pitchMin = 0, pitchSpan = 0;
  float yawMax = 0, yawMin = 0, yawSpan = 0;
  bool statsStarted = false;
};

// The readouts take the decoder's reports as one of its registered sinks.
class ReadoutPanel : public DecoderSink {
 public:
  // Lines the hex log keeps, all visible in Memo2.
  static constexpr int kHexLogLines = 12;
  // Bytes after which a hex log line is broken: the widest such line fits Memo2's width.
  static constexpr int kHexLogBytesPerLine = 13;
  // Euler frames between two rate estimates.
  static constexpr int kRateFrames = 400;

  // Edit1..Edit12 show `texts`, a sink of the same decoder registered before the panel
  // (the TXT log's row comes from it too, so a frame's texts are worked out once).
  ReadoutPanel(const ReadoutControls& controls, ReadoutTexts& texts, QTimer& timer1,
               const Clock& clock, QString decimalSeparator);

  // A run of the block at once: the hex log takes its newest lines, the statistics each
  // Euler frame, the boxes the latest values. The values are kept as numbers; their texts
  // are worked out when they are about to be drawn, at the frame clock's pace: a fast stream
  // must not repaint the window for every block.
  void OnFrames(const FrameRun& run) override;
  void OnRxTotal(int32_t rxByteTotal) override { ShowRxTotal(rxByteTotal); }
  void ShowRxTotal(int32_t rxByteTotal);

  // Handlers of the hex log's timer and check box, and the log half of "清除".
  void Timer1Timer();
  void CheckBox13Click();
  void ClearHexLog();
  // The stream stopped (the session closed, was lost or abandoned; a replay paused): the
  // rate box stops showing a live figure at once, and the next estimate spans frames that
  // come after this only.
  void StreamStopped();

  // Draws what is pending now instead of at the next frame.
  void Display();
  // The clock the boxes draw by (their own, at the screen's pace, until given one).
  void UseFrameClock(FrameClock& clock) {
    pace_.Use(clock);
    SetPaces();
  }

  // Everything collected for the hex log, bytes not yet shown included: the lines Memo2
  // shows after the next tick.
  const HexLogLines& hexLog() const { return hexLog_; }
  const AngleStats& stats() const { return stats_; }

 private:
  // One number box: the text it is to show, drawn by Display().
  struct Box {
    QLineEdit* edit = nullptr;
    ReadoutEdit* readout = nullptr;  // edit, when it draws from glyphs
    QString text;
  };
  // Where each group of ReadoutControls starts in boxes_, in the struct's order.
  enum BoxIndex : size_t {
    kEuler = 0,
    kTriples = 3,
    kQuat = 12,
    kRanges = 16,
    kStatus = 19,
    kRx = 20,
    kRate = 21,
    kStats = 22,
    kBoxCount = 31,
    kMemo = kBoxCount,  // the hex log, drawn by the same pace
  };
  // Roll, pitch and yaw draw at the pace of the pictures they label; the other boxes and the
  // log at the reading pace, which is set by the clock's interval.
  void SetPaces();

  void ShowEuler(const LiveData& live);
  void ShowTriple(ChartGroup group, const LiveData& live);
  void ShowQuaternion(const LiveData& live);
  void ShowStatus(std::span<const uint16_t> values);
  void ShowRanges(std::span<const uint16_t> values);
  QString Fixed(double value, int decimals) const;
  void Set(size_t box, const QString& text);
  // Values as last seen, for the boxes whose texts are worked out at the frame (Edit1..Edit12
  // and the quaternion): only a box whose value changed asks for a frame.
  void Seen(size_t box, double value);
  // The texts of the values that changed since the last call.
  void Format();
  void TakeHexLog();
  // Bytes for the hex log, with the offsets at which their lines end.
  void HexLogText(std::span<const uint8_t> bytes, std::span<const uint32_t> lineEnds);
  // Whether "dis" is on; off, the statistics are cleared and hidden.
  bool StatsOn();
  // Roll, pitch, yaw.
  using Angles = std::array<float, 3>;
  // As `frames` Euler frames in turn whose angles reach `highest` and `lowest`.
  void AddAngles(const Angles& highest, const Angles& lowest, int32_t frames);
  void WriteStats();
  // At a frame, before the boxes draw: the texts of the new values, the log's new lines.
  void TakeValues();
  // Draws a box, or the log.
  void Draw(size_t part);
  // The boxes' own texts (what text() reads) become the ones they show.
  void SyncTexts();

  QTimer& timer1_;
  const Clock& clock_;
  QString decimalSeparator_;
  QCheckBox* show_;  // "显示"
  QCheckBox* dis_;   // "dis"
  ReadoutMemo* memo_;
  QWidget* statsPanel_;
  QWidget* ratePanel_;
  std::array<Box, kBoxCount> boxes_{};
  std::array<double, kRanges> seen_{};  // by box, Edit1..Edit12 and the quaternion
  FrameClient pace_{[this](size_t part) { Draw(part); }, DrawPace::kPicture, kBoxCount + 1};
  // A box shows each new text at its frame; its own text follows at most this much later.
  static constexpr int kTextSyncMs = 500;
  QTimer textSync_;

  // Edit1..Edit12, as the TXT log row takes them too.
  ReadoutTexts& texts_;
  float quat_[4] = {0, 0, 0, 0};
  bool quatDirty_ = false;
  bool statsDirty_ = false;
  bool valuesDirty_ = false;  // any value since the last Format()
  int32_t rxTotal_ = 0;
  bool rxDirty_ = false;

  // Bytes are broken into lines as they arrive, so what waits for a tick is bounded by
  // the lines it can still reach; `hexShown_` is the log as of the last tick.
  HexLogLines hexLog_{kHexLogLines, kHexLogBytesPerLine};
  HexLogLines hexShown_{kHexLogLines, kHexLogBytesPerLine};
  bool hexPending_ = false;  // hexLog_ has moved on since hexShown_

  AngleStats stats_;
  bool rateStarted_ = false;
  int32_t frameCount_ = 0;
  int64_t rateMarkMs_ = 0;
};

}  // namespace kq

#endif  // KQ_VIEW_READOUTPANEL_H
