#include "view/readoutpanel.h"

#include <QCheckBox>
#include <QFont>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <limits>

#include "protocol/clock.h"
#include "protocol/hextext.h"
#include "protocol/numberformat.h"
#include "view/readoutedit.h"
#include "view/readoutmemo.h"

namespace kq {
namespace {

QString Decimal(int64_t v) { return QString::fromStdString(FormatDecimal(v)); }

}  // namespace

ReadoutPanel::ReadoutPanel(const ReadoutControls& c, ReadoutTexts& texts, QTimer& timer1,
                           const Clock& clock, QString decimalSeparator)
    : timer1_(timer1),
      clock_(clock),
      decimalSeparator_(std::move(decimalSeparator)),
      show_(c.showHex),
      dis_(c.showStats),
      memo_(c.hexLog),
      statsPanel_(c.statsPanel),
      ratePanel_(c.ratePanel),
      texts_(texts) {
  size_t next = 0;
  auto take = [&](QLineEdit* edit) {
    boxes_[next++] = {edit, qobject_cast<ReadoutEdit*>(edit), edit->text()};
  };
  for (QLineEdit* e : c.euler) take(e);
  for (QLineEdit* e : c.sensors) take(e);
  for (QLineEdit* e : c.quaternion) take(e);
  for (QLineEdit* e : c.ranges) take(e);
  for (QLineEdit* e : {c.status, c.rxTotal, c.rate}) take(e);
  for (QLineEdit* e : c.stats) take(e);
  Q_ASSERT(next == kBoxCount);
  // The rate and the statistics change now and then: only at the frames of their period, they
  // make no frame of their own.
  for (size_t i = kRate; i < kBoxCount; ++i) pace_.SetPaced(i);
  SetPaces();
  pace_.OnFrameStart([this] { TakeValues(); });
  // A fixed-pitch face: every line of kHexLogBytesPerLine bytes has the same width, and
  // its line spacing at the layout's 11 px lets all kHexLogLines lines fit the box.
  QFont font = memo_->font();
  font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                    QStringLiteral("Consolas"), QStringLiteral("Courier New")});
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  memo_->setFont(font);
  memo_->document()->setDocumentMargin(1);
  seen_.fill(std::numeric_limits<double>::quiet_NaN());
  textSync_.setSingleShot(true);
  textSync_.setInterval(kTextSyncMs);
  QObject::connect(&textSync_, &QTimer::timeout, [this] { SyncTexts(); });
}

void ReadoutPanel::SetPaces() {
  const int reading = DrawPace::ReadingSkipFrames(pace_.clock().intervalMs());
  for (size_t part = 0; part <= kMemo; ++part) {
    const bool angle = part >= kEuler && part < kEuler + 3;
    pace_.SetSkipFrames(part, angle ? DrawPace::kPicture : reading);
  }
}

void ReadoutPanel::Set(size_t box, const QString& text) {
  Box& b = boxes_[box];
  if (b.text == text) return;
  b.text = text;
  pace_.Request(box);
}

void ReadoutPanel::Seen(size_t box, double value) {
  if (seen_[box] == value) return;  // never equal before the first value (NaN)
  seen_[box] = value;
  pace_.Wake(box);
}

void ReadoutPanel::TakeValues() {
  Format();
  if (hexPending_ && show_->isChecked()) {
    // The frame takes the hex log's bytes: Timer1 is then only the backstop for a frame
    // that does not come, and no tick of its own wakes the program.
    TakeHexLog();
    timer1_.stop();
  }
}

void ReadoutPanel::Draw(size_t part) {
  bool behind = false;
  if (part == kMemo) {
    // At most kHexLogLines short lines: the same cost for any stream.
    memo_->ShowText(QString::fromStdString(hexShown_.Joined("\n")));
    behind = memo_->textBehind();
  } else if (const Box& b = boxes_[part]; b.readout) {
    b.readout->Show(b.text);
    behind = b.readout->textBehind();
  } else {
    b.edit->setText(b.text);
  }
  if (behind && !textSync_.isActive()) textSync_.start();
}

void ReadoutPanel::Display() {
  pace_.DrawNow();
  SyncTexts();
}

void ReadoutPanel::SyncTexts() {
  textSync_.stop();
  for (Box& b : boxes_) {
    if (b.readout) b.readout->SyncText();
  }
  memo_->SyncText();
}

QString ReadoutPanel::Fixed(double value, int decimals) const {
  return QString::fromStdString(FormatFixed(value, decimals, decimalSeparator_.toStdString()));
}

void ReadoutPanel::OnFrames(const FrameRun& run) {
  if (!run.bytes.empty()) HexLogText(run.bytes, run.lineEnds);
  if (run.frames.empty()) return;
  const LiveData& after = *run.after;
  if (run.Has(FrameReport::kEulerKinds)) {
    if (StatsOn()) {
      // Raw angles order as their degrees do: the run's extremes are found on the raw values.
      constexpr int16_t kMin = std::numeric_limits<int16_t>::min();
      constexpr int16_t kMax = std::numeric_limits<int16_t>::max();
      std::array<int16_t, 3> highest{kMin, kMin, kMin}, lowest{kMax, kMax, kMax};
      int32_t frames = 0;
      for (const FrameReport& f : run.frames) {
        if (!f.Is(FrameReport::kEulerKinds)) continue;
        ++frames;
        for (std::size_t i = 0; i < 3; ++i) {
          const auto raw = static_cast<int16_t>(f.fields[i]);
          highest[i] = std::max(highest[i], raw);
          lowest[i] = std::min(lowest[i], raw);
        }
      }
      Angles hi, lo;
      for (std::size_t i = 0; i < 3; ++i) {
        hi[i] = AngleFromRaw(highest[i]);
        lo[i] = AngleFromRaw(lowest[i]);
      }
      AddAngles(hi, lo, frames);
    }
    ShowEuler(after);
  }
  for (const FrameReport::Kind kind : kTripleKinds) {
    if (run.Has(FrameReport::Bit(kind))) ShowTriple(FrameReport::GroupOf(kind), after);
  }
  if (run.Has(FrameReport::Bit(FrameReport::kQuat))) ShowQuaternion(after);
  if (const FrameReport* f = run.Last(FrameReport::Bit(FrameReport::kStatus)))
    ShowStatus({f->fields.data(), f->count});
  if (const FrameReport* f = run.Last(FrameReport::Bit(FrameReport::kRanges)))
    ShowRanges({f->fields.data(), f->count});
}

void ReadoutPanel::HexLogText(std::span<const uint8_t> bytes, std::span<const uint32_t> lineEnds) {
  if (show_->isChecked()) {
    hexLog_.AppendLines(bytes, lineEnds);
    hexPending_ = true;
    pace_.Wake(kMemo);
    // The frame asked for takes the bytes: Timer1 is only the backstop for a frame that does
    // not come, and rests while nothing comes.
    if (!pace_.clock().pending() && !timer1_.isActive()) timer1_.start();
  } else {
    timer1_.stop();
  }
}

void ReadoutPanel::ShowEuler(const LiveData& live) {
  valuesDirty_ = true;
  const float angles[] = {live.roll, live.pitch, live.yaw};
  for (size_t i = 0; i < 3; ++i) Seen(kEuler + i, angles[i]);
}

void ReadoutPanel::ShowTriple(ChartGroup group, const LiveData& live) {
  valuesDirty_ = true;
  const int16_t* v = SensorTriple(live, group);
  const size_t first = kTriples + size_t(group - kGroupAcc) * 3;
  for (size_t i = 0; i < 3; ++i) Seen(first + i, v[i]);
}

void ReadoutPanel::ShowQuaternion(const LiveData& live) {
  std::copy(live.quat, live.quat + 4, quat_);
  quatDirty_ = valuesDirty_ = true;
  for (size_t i = 0; i < 4; ++i) Seen(kQuat + i, live.quat[i]);
}

void ReadoutPanel::ShowStatus(std::span<const uint16_t> values) {
  Set(kStatus, QString::fromStdString(FormatStatusText(values)));
}

void ReadoutPanel::ShowRanges(std::span<const uint16_t> values) {
  for (size_t i = 0; i < values.size() && i < 3; ++i) Set(kRanges + i, Decimal(values[i]));
}

void ReadoutPanel::ShowRxTotal(int32_t rxByteTotal) {
  rxTotal_ = rxByteTotal;
  rxDirty_ = valuesDirty_ = true;
  pace_.Wake(kRx);  // also for bytes that end no block (no model chosen)
}

void ReadoutPanel::Format() {
  if (!valuesDirty_) return;
  valuesDirty_ = false;
  if (rxDirty_) Set(kRx, Decimal(rxTotal_));
  rxDirty_ = false;
  // The log may have worked out new texts already; boxes whose text stays the same are not
  // touched (Set compares).
  const ReadoutTexts::Fields& fields = texts_.fields();
  for (size_t i = 0; i < fields.size(); ++i) Set(kEuler + i, QString::fromStdString(fields[i]));
  if (quatDirty_) {
    for (size_t i = 0; i < 4; ++i) Set(kQuat + i, Fixed(quat_[i], 4));
  }
  if (statsDirty_) WriteStats();
  quatDirty_ = false;
  statsDirty_ = false;
}

bool ReadoutPanel::StatsOn() {
  if (dis_->isChecked()) return true;
  stats_ = {};
  statsPanel_->hide();
  ratePanel_->hide();
  rateStarted_ = false;
  return false;
}

void ReadoutPanel::AddAngles(const Angles& highest, const Angles& lowest, int32_t frames) {
  float* maxima[] = {&stats_.rollMax, &stats_.pitchMax, &stats_.yawMax};
  float* minima[] = {&stats_.rollMin, &stats_.pitchMin, &stats_.yawMin};
  float* spans[] = {&stats_.rollSpan, &stats_.pitchSpan, &stats_.yawSpan};
  const bool starting = !stats_.statsStarted;
  if (starting) {
    for (std::size_t i = 0; i < 3; ++i) {
      *maxima[i] = highest[i];
      *minima[i] = lowest[i];
    }
    stats_.statsStarted = true;
    statsPanel_->show();
    ratePanel_->show();
    Set(kRate, QStringLiteral("0"));
  }
  // The first frame after switching on or after a session ended only sets the mark.
  int32_t counted = frames;
  if (!rateStarted_) {
    rateStarted_ = true;
    frameCount_ = 0;
    rateMarkMs_ = clock_.MonotonicMs();
    --counted;
  }
  // Rate over real time between two marks 400 frames apart.
  while (counted > 0) {
    const int32_t step = std::min(counted, kRateFrames - frameCount_);
    frameCount_ += step;
    counted -= step;
    if (frameCount_ < kRateFrames) break;
    const int64_t now = clock_.MonotonicMs();
    if (now > rateMarkMs_) Set(kRate, Fixed(kRateFrames * 1000.0 / double(now - rateMarkMs_), 2));
    rateMarkMs_ = now;
    frameCount_ = 0;
  }
  // The boxes in WriteStats' order: max and min of each angle, then the three spans.
  for (std::size_t i = 0; i < 3; ++i) {
    const bool higher = starting || highest[i] > *maxima[i];
    const bool lower = starting || lowest[i] < *minima[i];
    if (highest[i] > *maxima[i]) *maxima[i] = highest[i];
    if (lowest[i] < *minima[i]) *minima[i] = lowest[i];
    *spans[i] = *maxima[i] - *minima[i];
    if (higher) pace_.Wake(kStats + 2 * i);
    if (lower) pace_.Wake(kStats + 2 * i + 1);
    if (higher || lower) pace_.Wake(kStats + 6 + i);
  }
  statsDirty_ = valuesDirty_ = true;
}

void ReadoutPanel::WriteStats() {
  const float cells[] = {stats_.rollMax,  stats_.rollMin,   stats_.pitchMax,
                         stats_.pitchMin, stats_.yawMax,    stats_.yawMin,
                         stats_.rollSpan, stats_.pitchSpan, stats_.yawSpan};
  for (size_t i = 0; i < std::size(cells); ++i) Set(kStats + i, Fixed(cells[i], 2));
}

void ReadoutPanel::Timer1Timer() {
  if (!show_->isChecked()) {
    timer1_.stop();
    return;
  }
  if (!hexPending_) {
    // Nothing to show: no tick at every frame interval on a quiet line; the next bytes start it.
    timer1_.stop();
    return;
  }
  TakeHexLog();
}

void ReadoutPanel::TakeHexLog() {
  hexShown_ = hexLog_;
  hexPending_ = false;
  pace_.Request(kMemo);
}

void ReadoutPanel::CheckBox13Click() {
  // Bytes not shown yet are dropped.
  hexLog_ = hexShown_;
  hexPending_ = false;
  timer1_.start();
}

void ReadoutPanel::ClearHexLog() {
  memo_->clear();
  pace_.Drop(kMemo);
  hexLog_.Clear();
  hexShown_.Clear();
  hexPending_ = false;
}

void ReadoutPanel::StreamStopped() {
  rateStarted_ = false;
  frameCount_ = 0;
  Box& rate = boxes_[kRate];
  rate.text = QStringLiteral("0.00");
  rate.edit->setText(rate.text);
  pace_.Drop(kRate);
}

}  // namespace kq
