// What a run leaves behind, seen from the window: the log in the chosen format,
// the raw capture beside it, and a capture played back into the window.
#include "app/recording.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <cmath>
#include <vector>

#include "app/dropdownbox.h"
#include "formfixture.h"
#include "link/portsettings.h"
#include "protocol/capture.h"
#include "protocol/csvrow.h"
#include "protocol/frames.h"
#include "view/datalog.h"

namespace kq {
namespace {

using test::Bytes;

class Recording : public test::FormFixture {
 protected:
  QByteArray Stream() const {
    QByteArray s;
    for (int i = 0; i < 60; ++i) {
      s += Bytes(BuildEulerFrame(int16_t(i * 37 - 900), int16_t(-i * 11), int16_t(i * 300)));
      s += Bytes(BuildAccFrame(int16_t(i), int16_t(-i), int16_t(4096 - i)));
      s += Bytes(BuildQuatFrame(int16_t(10000 - i), int16_t(i), int16_t(-i), int16_t(2 * i)));
    }
    s[100] = char(s[100] ^ 0x01);  // one bad sum: the line was noisy once
    return s;
  }
  // Runs the stream live, in pieces as a port delivers it, logging with capture on.
  QString LiveRun(const QByteArray& stream) {
    Open();
    form_->BitBtn7Click();
    const QString log = form_->dataLog().fileName();
    capture_ = form_->recording().capture().fileName();
    const int32_t before = form_->decoder().rxByteTotal;
    for (qsizetype at = 0; at < stream.size(); at += 97) {
      pty_.Write(stream.mid(at, 97));
      const qsizetype upTo = before + std::min(at + 97, stream.size());
      EXPECT_TRUE(Until([&] { return form_->decoder().rxByteTotal == upTo; }));
    }
    form_->BitBtn7Click();
    form_->btnCloseComClick();
    return log;
  }
  QByteArray Read(const QString& path) const {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // The capture that was open beside the log.
  QString CaptureOf() const { return capture_; }
  // Opens `path` in the port box as a user does and waits for the replay's end. A paced
  // replay gives the blocks as they were received, so even the TXT log's rows (one a
  // block) come out the same.
  void Replay(const QString& path, int speed = 1 /* 4× */) {
    form_->ui().ComboBox8->setCurrentIndex(speed);
    form_->ui().ComboBox1->setEditText(path);
    form_->btnOpenComClick();
    ASSERT_TRUE(form_->session().replaying()) << statuses_.join(" | ").toStdString();
    ASSERT_TRUE(Until([&] { return !form_->session().portOpen(); }, 10000));
  }
  QString capture_;
  static constexpr int64_t kStartUtcMs = 1700000000123;
  static constexpr uint64_t kBlockGapUs = 4000;
  // A KQ620 capture of `stream` in blocks of uneven sizes 4 ms apart, some cutting frames;
  // how many blocks it holds.
  qsizetype WriteCapture(const QString& path, const QByteArray& stream) const {
    CaptureHeader header;
    header.model = "KQ620";
    header.startUtcMs = kStartUtcMs;
    CaptureWriter writer;
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.AppendHeader(header, file), "");
    const int sizes[] = {23, 61, 97, 5, 130, 44};
    uint64_t timeUs = 0;
    qsizetype records = 0;
    for (qsizetype at = 0, i = 0; at < stream.size(); at += sizes[i++ % 6], timeUs += kBlockGapUs) {
      ++records;
      const QByteArray block = stream.mid(at, sizes[i % 6]);
      writer.AppendRecord(
          timeUs, {reinterpret_cast<const uint8_t*>(block.constData()), std::size_t(block.size())},
          file);
    }
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
    return records;
  }
  // A CSV file without its two time columns.
  static QList<QByteArray> WithoutTimes(const QByteArray& csv) {
    QList<QByteArray> rows;
    for (const QByteArray& line : csv.split('\n')) rows << line.split(',').mid(2).join(',');
    return rows;
  }
};

TEST_F(Recording, AReplayedCaptureGivesTheLiveRunsLogs) {
  const struct {
    bool csv;
    int speed;  // entry of the speed box
  } cases[] = {{false, 1}, {true, 1}, {true, 2}};
  for (const auto [csv, speed] : cases) {
    SCOPED_TRACE(std::string(csv ? "CSV" : "TXT") + " at speed entry " + std::to_string(speed));
    form_->ui().CheckBox17->setChecked(csv);
    form_->ui().CheckBox18->setChecked(true);
    const QString live = LiveRun(Stream());
    ASSERT_TRUE(live.endsWith(csv ? ".CSV" : ".TXT")) << live.toStdString();
    const QString capture = CaptureOf();
    ASSERT_TRUE(QFileInfo::exists(capture));

    form_->ui().CheckBox18->setChecked(false);
    form_->BitBtn7Click();
    const QString replayed = form_->dataLog().fileName();
    Replay(capture, speed);
    form_->BitBtn7Click();
    EXPECT_TRUE(form_->statusText().startsWith(QStringLiteral("回放结束")))
        << form_->statusText().toStdString();
    EXPECT_TRUE(dialogs_.shown.isEmpty()) << dialogs_.shown.join("; ").toStdString();
    if (csv) {
      EXPECT_EQ(WithoutTimes(Read(replayed)), WithoutTimes(Read(live)));
    } else {
      EXPECT_EQ(Read(replayed), Read(live));
    }
    EXPECT_GT(Read(live).count('\n'), 20);
  }
}

// A replay logs what the recorded run would have logged, whatever its pace: a TXT row per
// recorded block flat out too, CSV rows stamped with the recording's time (the window's clock
// stands still here), a pause that adds nothing to them, and a second replay of the same
// capture in the session that loses no frame to the first one's cut last frame.
TEST_F(Recording, AReplayLogsTheRecordedBlocksAtTheRecordedTimes) {
  QByteArray stream = Stream();
  stream += QByteArray("\x5A\x5A\x15\x00", 4);  // the recording ends inside a frame
  const QString capture = dir_.filePath("timed.kqcap");
  const qsizetype records = WriteCapture(capture, stream);
  const struct {
    const char* what;
    int speed;  // entry of the speed box
    bool pause;
  } cases[] = {{"1x", 0, false}, {"4x", 1, false}, {"flat out", 2, false}, {"1x paused", 0, true}};
  QByteArray first[2];  // TXT, CSV of the first replay
  for (const auto& c : cases) {
    for (const bool csv : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (csv ? " CSV" : " TXT"));
      form_->ui().CheckBox17->setChecked(csv);
      form_->BitBtn7Click();
      const QString path = form_->dataLog().fileName();
      form_->ui().ComboBox8->setCurrentIndex(c.speed);
      form_->ui().ComboBox1->setEditText(capture);
      form_->btnOpenComClick();
      ASSERT_TRUE(form_->session().replaying());
      if (c.pause) {
        ASSERT_TRUE(Until([&] { return form_->decoder().counters.framesAccepted > 20; }));
        form_->ui().CheckBox19->setChecked(true);
        EXPECT_EQ(form_->statusText(), QStringLiteral("回放已暂停：") + capture);
        EXPECT_EQ(Text("Edit41"), "0.00");  // no live rate
        const int32_t at = form_->decoder().rxByteTotal;
        Until([] { return false; }, 300);
        EXPECT_EQ(form_->decoder().rxByteTotal, at);
        form_->ui().CheckBox19->setChecked(false);
        EXPECT_TRUE(form_->statusText().startsWith(QStringLiteral("正在回放 ")));
      }
      ASSERT_TRUE(Until([&] { return !form_->session().portOpen(); }, 10000));
      form_->BitBtn7Click();
      const QByteArray log = Read(path);
      if (first[csv].isEmpty()) first[csv] = log;
      EXPECT_EQ(log.toStdString(), first[csv].toStdString());
      if (!csv) {
        EXPECT_EQ(log.count('\n'), records + 1);  // the header, then a row a block
        continue;
      }
      const QList<QByteArray> rows = log.trimmed().split('\n').mid(1);
      ASSERT_EQ(rows.size(), 60);  // every Euler frame but the one with the bad sum, and none lost
      for (const QByteArray& row : rows) {
        const QList<QByteArray> cells = row.split(',');
        const double t = cells[1].toDouble();
        EXPECT_EQ(cells[0].toStdString(), FormatIsoUtc(kStartUtcMs + std::llround(t * 1000)));
        EXPECT_EQ(std::llround(t * 1000) % (kBlockGapUs / 1000), 0) << row.toStdString();
      }
      EXPECT_GE(rows.last().split(',')[1].toDouble(), double(records - 4) * kBlockGapUs / 1e6);
    }
  }
  EXPECT_TRUE(dialogs_.shown.isEmpty()) << dialogs_.shown.join("; ").toStdString();
}

TEST_F(Recording, TheCaptureHoldsEveryByteWithTheLineSettings) {
  form_->ui().CheckBox18->setChecked(true);
  const QByteArray stream = Stream();
  LiveRun(stream);
  const QString capture = CaptureOf();
  const QByteArray file = Read(capture);
  CaptureReader reader;
  reader.Feed({reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size())});
  reader.Finish();
  QByteArray bytes;
  for (CaptureStatus s; (s = reader.Next()) != CaptureStatus::kEnd;) {
    ASSERT_NE(s, CaptureStatus::kError) << reader.error().message;
    if (s == CaptureStatus::kRecord)
      bytes.append(reinterpret_cast<const char*>(reader.record().bytes.data()),
                   qsizetype(reader.record().bytes.size()));
  }
  EXPECT_EQ(bytes, stream);
  EXPECT_EQ(reader.header().model, "KQ620");
  EXPECT_EQ(CaptureLineText(reader.header()), "115200 8N1");
}

TEST_F(Recording, ChoicesAreKeptAndThePathsShown) {
  form_->ui().CheckBox17->setChecked(true);
  form_->ui().CheckBox18->setChecked(true);
  const PortSettingsFile settings(dir_.filePath("Basic_Set_620.ini"));
  // Saved away from the window's thread, so the click does not wait for the disk.
  EXPECT_TRUE(Until([&] {
    return settings.Option("LogFormat") == u"CSV" && settings.Option("Capture") == u"1";
  }));

  form_->BitBtn7Click();
  const QString shown = form_->ui().Label36->text();
  EXPECT_TRUE(shown.contains(QDir::toNativeSeparators(form_->dataLog().fileName())))
      << shown.toStdString();
  EXPECT_TRUE(shown.contains(".kqcap"));
  form_->BitBtn7Click();
  EXPECT_TRUE(form_->ui().Label36->text().isEmpty());

  // The next start of the program begins with them.
  FormOptions o;
  o.dialogs = &dialogs_;
  o.settingsPath = settings.path();
  o.listPorts = [] { return QStringList(); };
  TForm1 again(o);
  EXPECT_TRUE(again.ui().CheckBox17->isChecked());
  EXPECT_TRUE(again.ui().CheckBox18->isChecked());
}

// A tick while a log runs is for that log: "CSV格式" goes on in a new file of the other
// format at once, "原始数据" starts or ends the capture beside it at once, and the status
// names the files written from then on. The file left behind is whole.
TEST_F(Recording, TheBoxesTakeEffectWhileALogRuns) {
  Open();
  const int32_t before = form_->decoder().rxByteTotal;
  int32_t sent = 0;
  const auto send = [&](const QByteArray& bytes) {
    pty_.Write(bytes);
    sent += int32_t(bytes.size());
    ASSERT_TRUE(Until([&] { return form_->decoder().rxByteTotal == before + sent; }));
  };
  const QByteArray euler = Bytes(BuildEulerFrame(100, 200, 300));
  form_->BitBtn7Click();
  const QString txt = form_->dataLog().fileName();
  ASSERT_TRUE(txt.endsWith(".TXT")) << txt.toStdString();
  send(euler);

  form_->ui().CheckBox17->setChecked(true);
  const QString csv = form_->dataLog().fileName();
  EXPECT_TRUE(csv.endsWith(".CSV")) << csv.toStdString();
  EXPECT_TRUE(form_->ui().Label36->text().contains(QDir::toNativeSeparators(csv)));
  EXPECT_EQ(Read(txt).count('\n'), 2);  // header and the block's row, closed whole
  send(euler);
  EXPECT_EQ(Read(csv).count('\n'), 2);  // header and the frame's row

  form_->ui().CheckBox18->setChecked(true);
  const QString capture = form_->recording().capture().fileName();
  ASSERT_FALSE(capture.isEmpty());
  EXPECT_TRUE(form_->ui().Label36->text().contains(QDir::toNativeSeparators(capture)));
  send(euler);
  form_->ui().CheckBox18->setChecked(false);
  EXPECT_FALSE(form_->recording().capture().capturing());
  EXPECT_FALSE(form_->ui().Label36->text().contains(".kqcap"));
  EXPECT_TRUE(form_->dataLog().logging());
  EXPECT_EQ(form_->dataLog().fileName(), csv);  // the log goes on in its file
  EXPECT_TRUE(Read(capture).contains(euler));

  form_->ui().CheckBox17->setChecked(false);
  const QString txtAgain = form_->dataLog().fileName();
  EXPECT_TRUE(txtAgain.endsWith(".TXT")) << txtAgain.toStdString();
  EXPECT_NE(txtAgain, txt);
  EXPECT_EQ(Read(csv).count('\n'), 3);
  form_->BitBtn7Click();
  EXPECT_TRUE(dialogs_.shown.isEmpty()) << dialogs_.shown.join("; ").toStdString();
}

// The window's CSV log takes the ranges of the settings file where the module has sent none;
// a value that does not read is told, and leaves the columns in units empty.
TEST_F(Recording, TheSettingsRangesGiveTheColumnsInUnits) {
  const struct {
    const char* saved;
    const char* units;  // of the row: acc in g, gyr, mag
    bool told;
  } cases[] = {
      {"8,2000,4900", "0.50000,0.00000,-0.50000,,,,,,", false},
      {"8", "0.50000,0.00000,-0.50000,,,,,,", false},
      {"8,two", ",,,,,,,,", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved);
    {
      QFile ini(dir_.filePath("Basic_Set_620.ini"));
      ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
      ini.write(QByteArray("[Options]\nLogFormat=CSV\nRanges=") + c.saved + "\n");
    }
    dialogs_.shown.clear();
    NewForm();
    EXPECT_EQ(dialogs_.shown.size(), c.told ? 1 : 0) << dialogs_.shown.join("; ").toStdString();
    if (c.told) {
      EXPECT_TRUE(dialogs_.shown.join("").contains(c.saved));
    }
    Open();
    form_->BitBtn7Click();
    const QString csv = form_->dataLog().fileName();
    const int32_t before = form_->decoder().rxByteTotal;
    const QByteArray bytes =
        Bytes(BuildAccFrame(2048, 0, -2048)) + Bytes(BuildEulerFrame(100, 200, 300));
    pty_.Write(bytes);
    ASSERT_TRUE(Until([&] { return form_->decoder().rxByteTotal == before + bytes.size(); }));
    form_->BitBtn7Click();
    form_->btnCloseComClick();
    const QList<QByteArray> lines = Read(csv).split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1].chopped(1).split(',').mid(20).join(',').toStdString(), c.units);
  }
}

TEST_F(Recording, ABrokenCaptureSaysWhereAndWhy) {
  form_->ui().CheckBox18->setChecked(true);
  LiveRun(Stream());
  const QByteArray whole = Read(CaptureOf());
  const struct {
    const char* what;
    QByteArray bytes;
    bool plays;          // the open succeeds and the whole records come first
    const char* offset;  // in the message
  } cases[] = {
      {"no capture", QByteArray("not a capture at all"), false, "byte 0"},
      {"header cut", whole.left(20), false, "byte "},
      {"last record cut", whole.left(whole.size() - 3), true, "byte "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs_.shown.clear();
    const QString path = dir_.filePath(QString::fromLatin1(c.what) + ".kqcap");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.bytes);
    f.close();
    form_->ui().ComboBox8->setCurrentIndex(2);
    form_->ui().ComboBox1->setEditText(path);
    form_->btnOpenComClick();
    if (c.plays) {
      ASSERT_TRUE(Until([&] { return !form_->session().portOpen(); }, 10000));
    }
    ASSERT_EQ(dialogs_.shown.size(), 1);
    EXPECT_TRUE(dialogs_.shown[0].contains(QDir::toNativeSeparators(path)));
    EXPECT_TRUE(dialogs_.shown[0].contains(c.offset)) << dialogs_.shown[0].toStdString();
    EXPECT_FALSE(form_->session().portOpen());
    EXPECT_TRUE(form_->ui().btnOpenCom->isEnabled());
  }
}

#ifdef KQ_LOG_PATH
// The window and kq-log log one capture alike: the same TXT rows and the same CSV rows, time
// columns too (the window runs on the fake clock, kq-log on the system's, and both log the
// recording's). Both take the recorded blocks as they were received; kq-log writes its
// decimals in its locale's separator, the window in the fixture's ",".
TEST_F(Recording, TheWindowAndKqLogWriteTheSameLogsFromOneCapture) {
  QByteArray stream = Stream();
  for (int i = 0; i < 40; ++i) {
    stream += Bytes(BuildGyrFrame(int16_t(i * 5), int16_t(-i), int16_t(7)));
    stream += Bytes(BuildMagFrame(int16_t(-i * 3), int16_t(i), int16_t(300)));
    if (i % 9 == 4) stream += QByteArray("\x5A\x5A\x15\x00", 4);  // a frame that never ends
    stream += Bytes(BuildEulerFrame(int16_t(18000 - i * 900), int16_t(i * 13), int16_t(-i)));
  }
  // A TXT row is written for each block.
  const QString capture = dir_.filePath("run.kqcap");
  const qsizetype records = WriteCapture(capture, stream);

  QByteArray window[2];  // TXT, CSV
  for (const bool csv : {false, true}) {
    NewForm();  // as kq-log starts: no values from an earlier replay
    SetModel("KQ620");
    form_->ui().CheckBox18->setChecked(false);
    form_->ui().CheckBox17->setChecked(csv);
    form_->BitBtn7Click();
    const QString path = form_->dataLog().fileName();
    Replay(capture, 1);
    form_->BitBtn7Click();
    window[csv] = Read(path);
  }
  ASSERT_TRUE(dialogs_.shown.isEmpty()) << dialogs_.shown.join("; ").toStdString();

  const QString txt = dir_.filePath("kq-log.TXT"), csv = dir_.filePath("kq-log.CSV");
  QProcess kqLog;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LC_ALL", "de_DE.UTF-8");
  kqLog.setProcessEnvironment(env);
  kqLog.start(KQ_LOG_PATH, {"--port", capture, "--txt", txt, "--csv", csv, "--speed", "4"});
  ASSERT_TRUE(kqLog.waitForFinished(20000));
  ASSERT_EQ(kqLog.exitCode(), 0) << kqLog.readAllStandardError().toStdString();

  EXPECT_EQ(window[0].count('\n'), records + 1);  // the header, then a row a block
  EXPECT_GT(window[1].count('\n'), 90);
  EXPECT_EQ(Read(txt).toStdString(), window[0].toStdString());
  // Both on the recording's time, whatever their own clocks say.
  EXPECT_EQ(Read(csv).toStdString(), window[1].toStdString());
}
#endif

TEST_F(Recording, AReplayTakesNoCommand) {
  form_->ui().CheckBox18->setChecked(true);
  LiveRun(Stream());
  const QString capture = CaptureOf();
  form_->ui().CheckBox19->setChecked(true);  // paused: it stays open
  form_->ui().ComboBox1->setEditText(capture);
  form_->btnOpenComClick();
  ASSERT_TRUE(form_->session().replaying());
  form_->btnSendDataClick();
  EXPECT_EQ(form_->statusText(), QStringLiteral("正在回放文件，不能发送命令"));
  EXPECT_TRUE(dialogs_.shown.isEmpty());
  form_->ui().CheckBox19->setChecked(false);
  ASSERT_TRUE(Until([&] { return !form_->session().portOpen(); }, 10000));
}

}  // namespace
}  // namespace kq
