#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <map>

#include "faketimer.h"
#include "formfixture.h"
#include "pictures.h"
#include "protocol/frames.h"
#include "protocol/hextext.h"
#include "protocol/wire.h"
#include "view/attitudeview.h"
#include "view/frameclock.h"
#include "view/readoutedit.h"
#include "view/readoutmemo.h"
#include "view/readoutpanel.h"
#include "view/waveformchart.h"

namespace kq {
namespace {

using test::Bytes;

class Readouts : public test::FormFixture {
 protected:
  void Feed(const std::vector<uint8_t>& frame) {
    const uint64_t before = form_->decoder().rxByteTotal;
    pty_.Write(Bytes(frame));
    ASSERT_TRUE(
        Until([&] { return uint64_t(form_->decoder().rxByteTotal) >= before + frame.size(); }));
  }
};

TEST_F(Readouts, FramesFillTheirBoxes) {
  SetModel("KQ630");
  Open();
  const uint16_t status[] = {3, 2, 1, 100};
  const uint16_t ranges[] = {16, 2000, 4900};
  const struct {
    std::vector<uint8_t> frame;
    std::vector<std::pair<const char*, const char*>> boxes;
  } rows[] = {
      {BuildEulerFrame(-500, 1234, -32768),
       {{"Edit1", "-5,00"}, {"Edit2", "12,34"}, {"Edit3", "-327,68"}}},
      {BuildAccFrame(-1, 0, 32767), {{"Edit4", "-1"}, {"Edit5", "0"}, {"Edit6", "32767"}}},
      {BuildGyrFrame(7, -8, 9), {{"Edit7", "7"}, {"Edit8", "-8"}, {"Edit9", "9"}}},
      {BuildMagFrame(-300, 0, 1), {{"Edit10", "-300"}, {"Edit11", "0"}, {"Edit12", "1"}}},
      {BuildQuatFrame(10000, -5000, 1, 0),
       {{"Edit15", "1,0000"}, {"Edit16", "-0,5000"}, {"Edit17", "0,0001"}, {"Edit18", "0,0000"}}},
      {BuildStatusFrame(status), {{"Edit22", "3,2,1,100"}}},
      {BuildRangeFrame(ranges), {{"Edit19", "16"}, {"Edit20", "2000"}, {"Edit21", "4900"}}},
  };
  for (const auto& r : rows) {
    Feed(r.frame);
    for (const auto& [box, text] : r.boxes) EXPECT_EQ(Shown(box), text) << box;
  }
}

TEST_F(Readouts, TwoRangesLeaveTheMagnetometerRange) {
  SetModel("KQ630");
  Open();
  const uint16_t three[] = {16, 2000, 4900};
  Feed(BuildRangeFrame(three));
  test::Find<QComboBox>(*form_, "ComboBox6")->setEditText("KQ620");
  const uint16_t two[] = {8, 500};
  Feed(BuildRangeFrame(two));
  EXPECT_EQ(Shown("Edit19"), "8");
  EXPECT_EQ(Shown("Edit21"), "4900");
}

TEST_F(Readouts, StatisticsAndRateFollowTheClock) {
  Open();
  test::Find<QCheckBox>(*form_, "CheckBox15")->setChecked(true);
  Feed(BuildEulerFrame(-350, 0, 0));
  EXPECT_FALSE(test::Find<QWidget>(*form_, "Panel1")->isHidden());
  EXPECT_EQ(Shown("Edit32"), "-3,50");
  EXPECT_EQ(Shown("Edit33"), "-3,50");
  EXPECT_EQ(Shown("Edit38"), "0,00");
  EXPECT_EQ(Shown("Edit41"), "0");
  Feed(BuildEulerFrame(200, 0, 0));
  EXPECT_EQ(Shown("Edit32"), "2,00");
  EXPECT_EQ(Shown("Edit38"), "5,50");

  // 400 frames over 2.5 s of real time: 160 per second, whatever the wall clock says.
  clock_.ms += 2500;
  QByteArray burst;
  // Every frame of a burst counts, not only the latest: pitch peaks in the middle.
  for (int i = 0; i < 399; ++i) burst += Bytes(BuildEulerFrame(0, i == 150 ? 4000 : 0, 0));
  pty_.Write(burst);
  ASSERT_TRUE(Until([&] { return Text("Edit41") == "160,00"; }));
  EXPECT_EQ(Shown("Edit34"), "40,00");

  test::Find<QCheckBox>(*form_, "CheckBox15")->setChecked(false);
  Feed(BuildEulerFrame(0, 0, 0));
  EXPECT_TRUE(test::Find<QWidget>(*form_, "Panel1")->isHidden());
  EXPECT_TRUE(test::Find<QWidget>(*form_, "Panel2")->isHidden());
}

QStringList MemoLines(const QPlainTextEdit* memo) {
  return memo->toPlainText().split(u'\n', Qt::SkipEmptyParts);
}

TEST_F(Readouts, HexLogShowsFramesPerLineAndBreaksRunOns) {
  Open();
  test::Find<QCheckBox>(*form_, "CheckBox13")->setChecked(true);
  auto* memo = test::Find<QPlainTextEdit>(*form_, "Memo2");
  pty_.Write(QByteArray("\x5A\x5A\x45", 3));
  ASSERT_TRUE(Until([&] { return memo->toPlainText() == "5A 5A 45 "; }));
  pty_.Write(Bytes(BuildEulerFrame(0, 0, 0)).mid(3));
  const uint16_t two[] = {1, 2};
  pty_.Write(Bytes(BuildStatusFrame(two)));  // no line end after a status frame
  pty_.Write(Bytes(BuildEulerFrame(0x0102, 0, 0)));
  const QStringList lines = {
      "5A 5A 45 06 00 00 00 00 00 00 FF ",
      // The status frame runs on into the next frame, broken after 13 bytes.
      "5A 5A 75 04 00 01 00 02 30 5A 5A 45 06 ",
      "01 02 00 00 00 00 02 ",
  };
  ASSERT_TRUE(Until([&] { return MemoLines(memo).size() == 3; }))
      << memo->toPlainText().toStdString();
  EXPECT_EQ(MemoLines(memo), lines);

  QByteArray burst;
  for (int i = 0; i < 500; ++i) burst += Bytes(BuildEulerFrame(int16_t(i), 0, 0));
  pty_.Write(burst);
  int most = 0;
  Until([&] {
    most = std::max(most, memo->document()->blockCount());
    return form_->decoder().counters.framesAccepted >= 502;
  });
  Settle(30);
  form_->readout().Display();
  EXPECT_LE(most, ReadoutPanel::kHexLogLines);
  const QStringList last = MemoLines(memo);
  ASSERT_EQ(last.size(), ReadoutPanel::kHexLogLines);
  for (const QString& line : last)
    EXPECT_TRUE(line.startsWith("5A 5A 45 06 ")) << line.toStdString();
  EXPECT_EQ(last.back(), "5A 5A 45 06 01 F3 00 00 00 00 F3 ");  // the newest frame, roll 499

  test::Find<QCheckBox>(*form_, "CheckBox13")->setChecked(false);
  Settle(20);
  EXPECT_FALSE(form_->Timer1.isActive());
}

// Bytes of a stream in which no frame ever ends (wrong baud, wrong model): no frame head.
QByteArray Noise(int count, uint32_t seed) {
  QByteArray out;
  while (out.size() < count) {
    seed = seed * 1103515245u + 12345u;
    const auto b = uint8_t(seed >> 16);
    if (b != wire::kHead && b != wire::kKq10Head) out += char(b);
  }
  return out;
}

TEST_F(Readouts, NoiseKeepsTheHexLogBounded) {
  Open();
  test::Find<QCheckBox>(*form_, "CheckBox13")->setChecked(true);
  auto* memo = test::Find<QPlainTextEdit>(*form_, "Memo2");
  const auto bounded = [](const QStringList& lines) {
    if (lines.size() > ReadoutPanel::kHexLogLines) return false;
    for (const QString& l : lines)
      if (l.size() > 3 * ReadoutPanel::kHexLogBytesPerLine) return false;
    return true;
  };

  // Through the port, shown at the screen's pace.
  const QByteArray noise = Noise(60000, 1);
  pty_.Write(noise);
  bool everBounded = true;
  ASSERT_TRUE(Until(
      [&] {
        everBounded = everBounded && bounded(MemoLines(memo));
        return form_->decoder().rxByteTotal >= noise.size();
      },
      10000));
  Settle(30);
  form_->readout().Display();
  EXPECT_TRUE(everBounded);
  const QStringList lines = MemoLines(memo);
  ASSERT_EQ(lines.size(), ReadoutPanel::kHexLogLines);
  EXPECT_TRUE(bounded(lines));
  QString tail;
  for (char c : noise.right(4)) tail += QString::asprintf("%02X ", uint8_t(c));
  EXPECT_TRUE(lines.back().endsWith(tail)) << lines.back().toStdString();

  // What waits for a tick is bounded too, however much arrives before one.
  ReadoutPanel& panel = form_->readout();
  const QByteArray block = Noise(10241, 2);
  FrameRun noiseRun;  // bytes that complete no frame
  noiseRun.bytes = {reinterpret_cast<const uint8_t*>(block.constData()), size_t(block.size())};
  for (int i = 0; i < 100; ++i) panel.OnFrames(noiseRun);
  const HexLogLines& log = panel.hexLog();
  ASSERT_EQ(log.lineCount(), size_t(ReadoutPanel::kHexLogLines));
  for (size_t i = 0; i < log.lineCount(); ++i)
    EXPECT_LE(log.line(i).size(), size_t(3 * ReadoutPanel::kHexLogBytesPerLine));
  panel.Timer1Timer();
  panel.Display();
  EXPECT_EQ(memo->toPlainText().toStdString(), log.Joined("\n"));
}

TEST_F(Readouts, AllTwelveLinesFitTheBox) {
  form_->show();
  auto* memo = test::Find<QPlainTextEdit>(*form_, "Memo2");
  const QRect view = memo->viewport()->rect();
  const int margin = int(std::ceil(memo->document()->documentMargin()));
  const QFontMetrics metrics(memo->font());
  for (const char digit : QByteArray("0123456789ABCDEF")) {
    const QString line =
        QString(QChar(digit)).repeated(2).append(' ').repeated(ReadoutPanel::kHexLogBytesPerLine);
    EXPECT_LE(metrics.horizontalAdvance(line) + 2 * margin, view.width()) << digit;
  }

  // The widest lines the log can hold, every one of them in view.
  Open();
  test::Find<QCheckBox>(*form_, "CheckBox13")->setChecked(true);
  const QByteArray ff(ReadoutPanel::kHexLogLines * ReadoutPanel::kHexLogBytesPerLine, '\xFF');
  pty_.Write(ff);
  ASSERT_TRUE(Until([&] { return form_->decoder().rxByteTotal >= ff.size(); }));
  Settle(30);
  form_->readout().Display();
  QTextDocument* doc = memo->document();
  ASSERT_EQ(doc->blockCount(), ReadoutPanel::kHexLogLines);
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    SCOPED_TRACE(b.blockNumber());
    EXPECT_EQ(b.text().size(), 3 * ReadoutPanel::kHexLogBytesPerLine);
    QTextCursor start(b), end(b);
    end.movePosition(QTextCursor::EndOfBlock);
    EXPECT_TRUE(view.contains(memo->cursorRect(start)));
    EXPECT_TRUE(view.contains(memo->cursorRect(end)));
  }
}

TEST_F(Readouts, SessionEndStopsTheLiveRate) {
  Open();
  test::Find<QCheckBox>(*form_, "CheckBox15")->setChecked(true);
  const auto frames = [&](int count) {
    QByteArray burst;
    for (int i = 0; i < count; ++i) burst += Bytes(BuildEulerFrame(0, 0, 0));
    const uint64_t until = form_->decoder().counters.framesAccepted + uint64_t(count);
    pty_.Write(burst);
    ASSERT_TRUE(Until([&] { return form_->decoder().counters.framesAccepted >= until; }));
  };
  frames(1);
  clock_.ms += 2500;
  frames(400);
  ASSERT_EQ(Shown("Edit41"), "160,00");
  frames(100);

  form_->readout().StreamStopped();
  EXPECT_EQ(Text("Edit41"), "0.00");  // drawn at once

  // The next session: its first frame sets the mark, the estimate comes 400 frames later
  // and spans none of the gap.
  clock_.ms += 10000;
  frames(1);
  clock_.ms += 2000;
  frames(399);
  EXPECT_EQ(Shown("Edit41"), "0.00");
  frames(1);
  EXPECT_EQ(Shown("Edit41"), "200,00");
}

// The rate changes now and then while the angles change all the time. It draws at the frames
// the angle boxes draw at, never at a frame of its own.
TEST_F(Readouts, TheRateDrawsAtTheFramesOfTheChangingValues) {
  form_->show();
  FrameClock clock(10);
  form_->readout().UseFrameClock(clock);
  Open();
  test::Find<QCheckBox>(*form_, "CheckBox15")->setChecked(true);
  // After the panel's own handler: the frames at which the rate box takes a new text.
  const auto* rate = static_cast<ReadoutEdit*>(Edit("Edit41"));
  QString last = rate->Shown();
  std::vector<quint64> drawnAt;
  QObject::connect(&clock, &FrameClock::frame, [&] {
    if (rate->Shown() == last) return;
    last = rate->Shown();
    drawnAt.push_back(clock.frameNumber());
  });
  int roll = 0;
  for (int burst = 0; burst < 8; ++burst) {
    clock_.ms += 1000 + 100 * burst;  // a new rate each time
    QByteArray frames;
    for (int i = 0; i < 400; ++i) frames += Bytes(BuildEulerFrame(int16_t(++roll % 3000), 0, 0));
    const size_t before = drawnAt.size();
    const uint64_t until = form_->decoder().counters.framesAccepted + 400;
    pty_.Write(frames);
    ASSERT_TRUE(Until([&] { return form_->decoder().counters.framesAccepted >= until; }));
    // The first burst only sets the mark the rate is measured from.
    if (burst > 0) {
      ASSERT_TRUE(Until([&] { return drawnAt.size() > before; })) << burst;
    }
  }
  EXPECT_GE(drawnAt.size(), 7u);
  const quint64 period = quint64(DrawPace::ReadingSkipFrames(clock.intervalMs())) + 1;
  for (quint64 frame : drawnAt) EXPECT_EQ(frame % period, 0u) << "drawn at frame " << frame;
}

// The boxes' paces, on a frame clock the test moves. Roll, pitch and yaw draw at every frame
// while they keep changing, as the pictures they label do; the sensor numbers and the byte
// count at the reading pace, at the frames whose number its period divides; any box after a
// quiet spell at the next frame.
TEST_F(Readouts, EachBoxDrawsAtItsPaceAndAfterAQuietSpellAtOnce) {
  test::FakeTime time;
  FrameClock clock(time.clock, time.NewTimer(), 10);
  form_->readout().UseFrameClock(clock);
  SetModel("KQ630");
  Open();
  const uint64_t reading = uint64_t(DrawPace::ReadingSkipFrames(10)) + 1;
  ASSERT_EQ(reading, 10u) << "a tenth of a second";
  constexpr int kSteps = 40;
  std::vector<uint64_t> everyFrame, atReading = {1};
  for (uint64_t f = 1; f <= kSteps + 1; ++f) everyFrame.push_back(f);
  for (uint64_t f = reading; f <= kSteps + 1; f += reading) atReading.push_back(f);
  struct Watched {
    const char* box;
    const std::vector<uint64_t>& drawnAt;
    const ReadoutEdit* edit = nullptr;
    QString last;
    std::vector<uint64_t> seen;
  };
  Watched watched[] = {{"Edit1", everyFrame, nullptr, {}, {}},
                       {"Edit3", everyFrame, nullptr, {}, {}},
                       {"Edit4", atReading, nullptr, {}, {}},
                       {"Edit12", atReading, nullptr, {}, {}},
                       {"Edit13", atReading, nullptr, {}, {}}};
  for (Watched& w : watched) {
    w.edit = static_cast<ReadoutEdit*>(Edit(w.box));
    w.last = w.edit->Shown();
  }
  const auto frame = [&](int64_t ms) {
    time.Advance(ms);
    for (Watched& w : watched) {
      if (w.edit->Shown() == w.last) continue;
      w.last = w.edit->Shown();
      w.seen.push_back(clock.frameNumber());
    }
  };
  const auto feed = [&](int16_t v) {
    std::vector<uint8_t> bytes = BuildEulerFrame(v, 0, int16_t(-v));
    for (const auto& f : {BuildAccFrame(v, 0, 0), BuildMagFrame(0, 0, v)})
      bytes.insert(bytes.end(), f.begin(), f.end());
    Feed(bytes);
  };
  feed(100);
  frame(0);
  EXPECT_EQ(watched[0].edit->Shown(), "1,00") << "at once";
  for (int step = 1; step <= kSteps; ++step) {
    feed(int16_t(100 + step));
    frame(10);
  }
  for (const Watched& w : watched) EXPECT_EQ(w.seen, w.drawnAt) << w.box;

  // A second without a change: the next one is drawn at the next turn of the event loop.
  time.Advance(1000);
  feed(-100);
  frame(0);
  EXPECT_EQ(watched[0].edit->Shown(), "-1,00");
  for (const Watched& w : watched) {
    EXPECT_EQ(w.seen.back(), uint64_t(kSteps + 1 + 100)) << w.box << ": a second after the last";
  }
}

// While values change every frame, the chart, the 3D view and the Roll box draw in each frame
// and the window is painted once for all of them.
TEST_F(Readouts, EveryFrameThePicturesAndTheRollBoxDrawInOnePaintOfTheWindow) {
  test::FakeTime time;
  FrameClock clock(time.clock, time.NewTimer(), 16);
  form_->readout().UseFrameClock(clock);
  form_->chart().UseFrameClock(clock);
  form_->ui().GLSceneViewer1->UseFrameClock(clock);
  SetModel("KQ630");
  test::Find<QCheckBox>(*form_, "CheckBox1")->setChecked(true);
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  Open();
  // The number of the window's paint each part was last painted in.
  struct Paints : QObject {
    int windowPaints = 0;
    std::map<QObject*, int> in;
    bool eventFilter(QObject* watched, QEvent* e) override {
      if (e->type() == QEvent::UpdateRequest) ++windowPaints;
      if (e->type() == QEvent::Paint) in[watched] = windowPaints;
      return false;
    }
  } paints;
  QWidget* const parts[] = {form_->ui().GLSceneViewer1, form_->ui().RPY, Edit("Edit1")};
  form_->installEventFilter(&paints);
  for (QWidget* w : parts) w->installEventFilter(&paints);
  for (int step = 1; step <= 10; ++step) {
    SCOPED_TRACE(step);
    Feed(BuildEulerFrame(int16_t(100 * step), int16_t(50 * step), int16_t(200 * step)));
    const int before = paints.windowPaints;
    time.Advance(16);
    ASSERT_TRUE(Until([&] {
      return std::all_of(std::begin(parts), std::end(parts),
                         [&](QWidget* w) { return paints.in[w] > before; });
    }));
    for (QWidget* w : parts) EXPECT_EQ(paints.in[w], before + 1) << w->objectName().toStdString();
  }
  form_->removeEventFilter(&paints);
  for (QWidget* w : parts) w->removeEventFilter(&paints);
}

// "显示" lies over the frame of the received-byte count. The count changes with every block;
// the check box must not be repainted with it, and the screen shows what a full paint gives.
TEST_F(Readouts, ACheckBoxOverABoxFrameIsNotRepaintedWithItsValues) {
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  auto* box = static_cast<ReadoutEdit*>(Edit("Edit13"));
  QWidget* over = test::Find<QWidget>(*form_, "CheckBox13");
  ASSERT_TRUE(over->geometry().intersects(box->geometry()));
  Settle();
  test::PaintCounter counter(over);
  int drawn = 0;
  for (int i = 1; i <= 5; ++i) {
    box->Show(QString::number(i * 1111));
    QApplication::processEvents();
    drawn += box->paintedFromCache();
  }
  over->removeEventFilter(&counter);
  EXPECT_GT(drawn, 0);
  EXPECT_EQ(counter.paints, 0);
  EXPECT_EQ(test::StepFromFullPaint(*form_, box->geometry() | over->geometry()), 0);
}

// A new value repaints the box from the first character that changed on; the screen shows what a
// full paint gives, for a text that grows or shrinks too.
TEST_F(Readouts, ABoxRepaintsFromTheFirstCharacterThatChanged) {
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  auto* box = static_cast<ReadoutEdit*>(Edit("Edit1"));
  Settle();
  struct Painted : QObject {
    QRegion region;
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() != QEvent::Paint) return false;
      region = static_cast<QPaintEvent*>(e)->region();
      ++paints;
      return false;
    }
  } painted;
  box->installEventFilter(&painted);
  const struct {
    const char* text;
    bool fromStart;  // everything changed
  } rows[] = {{"12,34", true},   {"12,35", false},  {"-12,35", true},
              {"-12,3", false},  {"-12,399", false}, {"7,00", true}};
  int fullWidth = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    const int before = painted.paints;
    box->Show(r.text);
    ASSERT_TRUE(Until([&] { return painted.paints > before; }));
    EXPECT_TRUE(box->paintedFromCache());
    const QRect area = painted.region.boundingRect();
    if (r.fromStart) {
      fullWidth = std::max(fullWidth, area.width());
    } else {
      EXPECT_LT(area.width(), fullWidth) << "the characters that stay are not repainted";
      EXPECT_GT(area.width(), 0);
    }
    EXPECT_EQ(test::StepFromFullPaint(*form_, box->geometry()), 0);
  }
  box->removeEventFilter(&painted);
}

TEST_F(Readouts, ClearZeroesBothCountersAtOnce) {
  Open();
  Feed(BuildEulerFrame(0, 0, 0));
  test::Find<QComboBox>(*form_, "ComboBox7")->setEditText("A5 45 EA");
  form_->btnSendDataClick();
  ASSERT_EQ(Shown("Edit13"), "11");
  ASSERT_EQ(Shown("Edit14"), "3");
  form_->BitBtn8Click();
  EXPECT_EQ(Shown("Edit13"), "0");
  EXPECT_EQ(Shown("Edit14"), "0");
  EXPECT_EQ(form_->decoder().rxByteTotal, 0);
  EXPECT_EQ(form_->transmitter().txByteTotal(), 0);
  EXPECT_TRUE(test::Find<QPlainTextEdit>(*form_, "Memo2")->toPlainText().isEmpty());
}

// A quiet line costs no tick at every frame interval: the flush timer rests until bytes come.
TEST_F(Readouts, TheHexLogTimerRestsWhileTheLineIsQuiet) {
  test::Find<QCheckBox>(*form_, "CheckBox13")->setChecked(true);
  Open();
  ASSERT_TRUE(Until([&] { return !form_->Timer1.isActive(); })) << "nothing to show";
  pty_.Write(test::Bytes(BuildEulerFrame(100, 0, 0)));
  ASSERT_TRUE(
      Until([&] { return form_->ui().readout.hexLog->toPlainText().startsWith("5A 5A 45"); }));
  EXPECT_TRUE(Until([&] { return !form_->Timer1.isActive(); })) << "and rests again";
}

}  // namespace
}  // namespace kq

namespace kq {
namespace {

// The boxes the stream rewrites draw themselves from a cache; on screen they must be the
// plain line edit's picture, a text too wide for the box included.
TEST_F(Readouts, ABoxLooksAsThePlainLineEdit) {
  form_->show();
  const ReadoutControls& r = form_->ui().readout;
  std::vector<QLineEdit*> boxes(r.euler.begin(), r.euler.end());
  boxes.insert(boxes.end(), r.quaternion.begin(), r.quaternion.end());
  boxes.insert(boxes.end(), r.stats.begin(), r.stats.end());
  boxes.insert(boxes.end(), {r.sensors[0], r.status, r.rxTotal, r.rate});
  for (QLineEdit* box : boxes) {
    for (const char* text : {"       0.00", "-5.00", "32767", "0,0001", "-327.68", "3,3,3,100",
                             "12/34", "AV 1.0", "角度", "123456789012345678"}) {
      box->setText(QString::fromLatin1(text));
      QWidget* parent = box->parentWidget();
      const QImage ours = parent->grab(box->geometry()).toImage();
      const bool cached = static_cast<ReadoutEdit*>(box)->paintedFromCache();
      if (QByteArray("-5.00 32767").contains(text)) {  // short enough for any box
        EXPECT_TRUE(cached) << box->objectName().toStdString() << " \"" << text << "\"";
      }
      QLineEdit twin(box->text(), parent);
      twin.setGeometry(box->geometry());
      twin.setFont(box->font());
      twin.setPalette(box->palette());
      twin.setFrame(box->hasFrame());
      twin.stackUnder(box);  // the same neighbours above and below
      box->hide();
      twin.show();
      const QImage plain = parent->grab(box->geometry()).toImage();
      box->show();
      EXPECT_TRUE(ours == plain) << box->objectName().toStdString() << " \"" << text << "\"";
    }
  }
}

// The hex log draws its lines from glyphs while nobody works in it; on screen it must be the
// plain text box's picture, and its text must read as what it shows.
TEST_F(Readouts, TheHexLogLooksAsThePlainTextBox) {
  form_->show();
  ReadoutMemo* memo = form_->ui().readout.hexLog;
  QWidget* parent = memo->parentWidget();
  QStringList full;
  for (int i = 0; i < ReadoutPanel::kHexLogLines; ++i)
    full << QString("5A 5A 45 06 %1 00 00 00 00 00 FF ")
                .arg(i * 17 % 256, 2, 16, QChar('0'))
                .toUpper();
  const QString texts[] = {full.join('\n'), "5A 5A 45 ", "01 02\n\n03 04 ", "角度 5A"};
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    const bool glyphs = !text.contains(u'角');
    for (int i = 0; i < 50; ++i) memo->ShowText(text + QString::number(i));
    memo->ShowText(text);
    EXPECT_EQ(memo->textBehind(), glyphs) << "the document follows later";
    const QImage ours = parent->grab(memo->geometry()).toImage();
    EXPECT_EQ(memo->paintedFromGlyphs(), glyphs);
    memo->SyncText();
    EXPECT_EQ(memo->toPlainText(), text);
    EXPECT_EQ(memo->document()->availableUndoSteps(), 0);  // nothing piles up
    parent->grab(memo->geometry());
    EXPECT_EQ(memo->paintedFromGlyphs(), glyphs) << "and from the document";
    QPlainTextEdit twin(parent);
    twin.setGeometry(memo->geometry());
    twin.setFont(memo->font());
    twin.setPalette(memo->palette());
    twin.setReadOnly(true);
    twin.setLineWrapMode(memo->lineWrapMode());
    twin.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    twin.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    twin.document()->setDocumentMargin(memo->document()->documentMargin());
    twin.setPlainText(text);
    twin.moveCursor(QTextCursor::End);
    twin.stackUnder(memo);
    memo->hide();
    twin.show();
    const QImage plain = parent->grab(memo->geometry()).toImage();
    memo->show();
    ASSERT_EQ(ours.size(), plain.size());
    EXPECT_LE(test::WorstChannelStep(ours, plain), 1);
  }
  // A selection is the plain text box's to draw; a click brings the document up first.
  memo->ShowText("01 02 ");
  QTest::mouseClick(memo->viewport(), Qt::LeftButton);
  EXPECT_EQ(memo->toPlainText(), "01 02 ");
  memo->selectAll();
  parent->grab(memo->geometry());
  EXPECT_FALSE(memo->paintedFromGlyphs());
}

// A box shows each new value at its frame; its own text (what text() reads and a copy takes)
// follows within half a second, and at once when someone works in the box.
TEST_F(Readouts, ABoxShowsAValueAtOnceAndItsTextFollows) {
  form_->show();
  auto* box = static_cast<ReadoutEdit*>(Edit("Edit1"));
  QWidget* parent = box->parentWidget();
  parent->grab(box->geometry());  // drawn once at its size
  const QString before = box->text();
  box->Show("-12.34");
  EXPECT_TRUE(box->textBehind());
  EXPECT_EQ(box->text(), before);
  const QImage ours = parent->grab(box->geometry()).toImage();
  EXPECT_TRUE(box->paintedFromCache());
  QLineEdit twin("-12.34", parent);
  twin.setGeometry(box->geometry());
  twin.setFont(box->font());
  twin.setPalette(box->palette());
  twin.setFrame(box->hasFrame());
  twin.stackUnder(box);
  box->hide();
  twin.show();
  const QImage plain = parent->grab(box->geometry()).toImage();
  box->show();
  EXPECT_TRUE(ours == plain);
  box->SyncText();
  EXPECT_EQ(box->text(), "-12.34");

  box->Show("5.00");
  QFocusEvent focus(QEvent::FocusIn);
  QApplication::sendEvent(box, &focus);
  EXPECT_EQ(box->text(), "5.00") << "someone works in the box";
  box->Show("7.00");
  box->setText("1.00");  // a text set on the box is the one shown
  EXPECT_FALSE(box->textBehind());
  parent->grab(box->geometry());
  EXPECT_EQ(box->text(), "1.00");

  // From the stream, on the window as shown.
  Open();
  pty_.Write(Bytes(BuildEulerFrame(-500, 1234, 0)));
  EXPECT_TRUE(Until([&] { return Text("Edit1") == "-5,00" && Text("Edit2") == "12,34"; }));
}

}  // namespace
}  // namespace kq
