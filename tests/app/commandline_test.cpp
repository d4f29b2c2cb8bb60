// kq's command line: argument lists to what they ask for, those options applied to the
// real window against kq-sim, and the kq program itself started with them.
#include "app/commandline.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include "app/dropdownbox.h"
#include "formfixture.h"
#include "simulatorprocess.h"
#include "view/datalog.h"

namespace kq {
namespace {

using Action = CommandLine::Action;

struct ParseCase {
  QStringList args;
  Action action;
  StartOptions options;  // for kRun
  QString text;          // a part of the help, version or error text
};

TEST(CommandLineParse, ArgumentListsGiveOptionsOrAClearError) {
  const StartOptions none;
  const ParseCase cases[] = {
      {{}, Action::kRun, none, {}},
      {{"--port", "/dev/pts/7", "--baud", "921600", "--model", "KQ630", "--open", "--log"},
       Action::kRun,
       {"/dev/pts/7", "921600", "KQ630", true, true},
       {}},
      {{"--port=run.kqcap", "--model=kq10"}, Action::kRun, {"run.kqcap", {}, "KQ10"}, {}},
      // The baud box's own number rule; the box gets plain digits.
      {{"--baud", "0x2580"}, Action::kRun, {{}, "9600", {}}, {}},
      // The last of a repeated option counts.
      {{"--model", "KQ620", "--model", "KQ630"}, Action::kRun, {{}, {}, "KQ630"}, {}},
      {{"--open"}, Action::kRun, {{}, {}, {}, true, false}, {}},
      {{"--lang", "en"}, Action::kRun, {{}, {}, {}, false, false, Language::kEnglish}, {}},
      {{"--lang=zh_cn"}, Action::kRun, {{}, {}, {}, false, false, Language::kChinese}, {}},

      {{"--help"}, Action::kHelp, none, "Usage: kq [options]"},
      {{"-h"}, Action::kHelp, none, "--open"},
      {{"--port", "x", "--help"}, Action::kHelp, none, "--model <MODEL>"},
      {{"--version"}, Action::kVersion, none, "kq " KQ_VERSION},

      {{"--bogus"}, Action::kError, none, "kq: Unknown option 'bogus'."},
      {{"--port"}, Action::kError, none, "Missing value after '--port'."},
      {{"--port", " "}, Action::kError, none, "--port needs a device or a capture file"},
      {{"--baud", "fast"}, Action::kError, none, "--baud 'fast' is not a baud rate"},
      {{"--baud", "0"}, Action::kError, none, "--baud '0' is not a baud rate"},
      {{"--baud", "-9600"}, Action::kError, none, "--baud '-9600' is not a baud rate"},
      {{"--model", "KQ9"}, Action::kError, none, "--model 'KQ9' is not a model (one of "},
      {{"--open=yes"}, Action::kError, none, "Unexpected value after '--open'."},
      {{"--lang", "fr"}, Action::kError, none, "--lang 'fr' is not a language (zh_CN or en)"},
      {{"--lang"}, Action::kError, none, "Missing value after '--lang'."},
      {{"/dev/ttyUSB0"}, Action::kError, none, "Unexpected argument '/dev/ttyUSB0'."},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CommandLine got = ParseCommandLine(QStringList{"/usr/bin/kq"} + c.args);
    EXPECT_EQ(got.action, c.action);
    if (c.action == Action::kRun) {
      EXPECT_TRUE(got.options == c.options);
    }
    EXPECT_TRUE(got.text.contains(c.text)) << got.text.toStdString();
    if (c.action == Action::kError) {
      EXPECT_TRUE(got.text.endsWith("Try 'kq --help' for more information."));
    }
  }
  // Every model the window knows is offered.
  const QString models = ParseCommandLine({"kq", "--model", "?"}).text;
  for (const char* model : {"KQ10", "KQ620", "KQ630"}) EXPECT_TRUE(models.contains(model));
}

// The real window with the options applied, against kq-sim on its pseudo-terminal.
class CommandLineStart : public test::FormFixture {
 protected:
  void StartSim() {
    if (!QFileInfo(QStringLiteral(KQ_SIM_PATH)).isExecutable()) GTEST_SKIP() << "no kq-sim";
    device_ = sim_.Start(QStringLiteral(KQ_SIM_PATH),
                         {"--model", "KQ630", "--rate", "50", "--duration", "60"});
    ASSERT_FALSE(device_.isEmpty());
  }
  QString BoxText(const char* name) const {
    return test::Find<QComboBox>(*form_, name)->currentText();
  }

  test::SimulatorProcess sim_;
  QString device_;
};

TEST_F(CommandLineStart, OpenShowsLiveDataWithoutAClick) {
  StartSim();
  ApplyStartOptions({device_, {}, "KQ630", true, false}, *form_);
  EXPECT_EQ(BoxText("ComboBox6"), "KQ630");
  EXPECT_EQ(BoxText("ComboBox1"), device_);
  ASSERT_TRUE(form_->session().portOpen()) << dialogs_.shown.join('\n').toStdString();
  // Live: the roll readout changes as the simulated module turns.
  ASSERT_TRUE(Until([&] { return form_->decoder().counters.framesAccepted >= 5; }, 10000));
  const QString first = Shown("Edit1");
  EXPECT_TRUE(Until([&] { return Shown("Edit1") != first; }, 10000)) << first.toStdString();
  EXPECT_TRUE(dialogs_.shown.isEmpty()) << dialogs_.shown.join('\n').toStdString();
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath("Basic_Set_620.ini")))
      << "a start option leaves the saved settings alone";
}

TEST_F(CommandLineStart, BoxesAreSetAndNothingElseHappensWithoutOpenOrLog) {
  ApplyStartOptions({"/dev/pts/none", "921600", {}}, *form_);
  EXPECT_EQ(BoxText("ComboBox1"), "/dev/pts/none");
  EXPECT_EQ(BoxText("ComboBox2"), "921600");
  EXPECT_EQ(BoxText("ComboBox6"), "KQ620");  // the window's default model
  EXPECT_FALSE(form_->session().portOpen());
  EXPECT_FALSE(form_->dataLog().logging());
  EXPECT_TRUE(dialogs_.shown.isEmpty());
  // No options: the boxes stay as the window made them.
  ApplyStartOptions({}, *form_);
  EXPECT_EQ(BoxText("ComboBox2"), "921600");
}

TEST_F(CommandLineStart, LogStartsWithTheOpenPortAndAFailedOpenSaysWhy) {
  ApplyStartOptions({pty_.slavePath(), "115200", "KQ630", true, true}, *form_);
  EXPECT_TRUE(form_->session().portOpen());
  ASSERT_TRUE(form_->dataLog().logging());
  form_->btnCloseComClick();

  ApplyStartOptions({dir_.filePath("no-such-device"), {}, {}, true, false}, *form_);
  EXPECT_FALSE(form_->session().portOpen());
  ASSERT_EQ(dialogs_.shown.size(), 1);
  // The window's own box, naming the device.
  EXPECT_TRUE(dialogs_.shown[0].contains("no-such-device")) << dialogs_.shown[0].toStdString();
}

// The kq program: answers that need no display, and a start that shows live data.
class KqProgram : public ::testing::Test {
 protected:
  struct Run {
    int exitCode = -1;
    QString out, err;
  };
  // Without a display, as on a server or in a terminal over ssh.
  Run Start(const QStringList& args) {
    QProcess kq;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    kq.setProcessEnvironment(env);
    kq.start(QStringLiteral(KQ_PATH), args);
    EXPECT_TRUE(kq.waitForFinished(20000));
    return {kq.exitCode(), QString::fromLocal8Bit(kq.readAllStandardOutput()),
            QString::fromLocal8Bit(kq.readAllStandardError())};
  }
};

TEST_F(KqProgram, HelpVersionAndMistakesNeedNoDisplay) {
  const struct {
    QStringList args;
    int exitCode;
    QString out;  // start of standard output
    QString err;  // part of standard error
  } cases[] = {
      {{"--help"}, 0, "Usage: kq [options]\n", {}},
      {{"--version"}, 0, "kq " KQ_VERSION "\n", {}},
      {{"--bogus"}, 2, {}, "kq: Unknown option 'bogus'."},
      {{"--model", "KQ9", "--open"}, 2, {}, "--model 'KQ9' is not a model"},
      // Qt takes its own options out first.
      {{"-platform", "offscreen", "--version"}, 0, "kq " KQ_VERSION "\n", {}},
      {{"-platform", "offscreen", "--baud", "x"}, 2, {}, "--baud 'x' is not a baud rate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Run run = Start(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(c.out)) << run.out.toStdString();
    if (c.out.isEmpty()) {
      EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
    EXPECT_TRUE(run.err.contains(c.err)) << run.err.toStdString();
  }
}

TEST_F(KqProgram, OpenAndLogAtStartRecordTheSimulatorsFrames) {
  if (!QFileInfo(QStringLiteral(KQ_SIM_PATH)).isExecutable()) GTEST_SKIP() << "no kq-sim";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  test::SimulatorProcess sim;
  const QString device = sim.Start(QStringLiteral(KQ_SIM_PATH),
                                   {"--model", "KQ630", "--rate", "50", "--duration", "60"});
  ASSERT_FALSE(device.isEmpty());

  // Its own settings file and log folder, never the user's.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
  QProcess kq;
  kq.setProcessEnvironment(env);
  kq.setWorkingDirectory(dir.path());
  kq.start(QStringLiteral(KQ_PATH), {"--port", device, "--model", "KQ630", "--open", "--log"});
  ASSERT_TRUE(kq.waitForStarted());
  // The log sits in the working folder and fills with rows as frames arrive.
  auto rows = [&] {
    const QStringList logs = QDir(dir.path()).entryList({"*.txt"}, QDir::Files);
    if (logs.size() != 1) return 0;
    QFile f(QDir(dir.path()).filePath(logs[0]));
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
  };
  QElapsedTimer waited;
  waited.start();
  while (rows() < 10 && waited.elapsed() < 15000 && kq.state() == QProcess::Running)
    kq.waitForFinished(50);
  EXPECT_GE(rows(), 10) << kq.readAllStandardError().toStdString();
  kq.terminate();
  kq.waitForFinished(5000);
}

}  // namespace
}  // namespace kq
