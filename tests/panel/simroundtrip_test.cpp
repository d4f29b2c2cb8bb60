// The panel against kq-sim as a KQ630 module: gains written, read back into the grid, and
// every command button's bytes in the simulator's record of what it received.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>

#include "panelfixture.h"
#include "simulatorprocess.h"

namespace kq {
namespace {

// Starts a simulator for each test and keeps its device name and record path. The tests need the
// device in Open(), so that the form talks to this process.
class SimRoundTrip : public test::PanelFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    // A skip in SetUp also keeps the test body from running, so a build without the simulator
    // reports a skip and not a failure.
    if (!QFileInfo(QStringLiteral(KQ_SIM_PATH)).isExecutable()) GTEST_SKIP() << "no kq-sim";
    // The path must be set before the start, because it is passed on the simulator's command line.
    record_ = dir_.filePath("received.bin");
    device_ = sim_.Start(QStringLiteral(KQ_SIM_PATH), {"--model", "KQ630", "--rate", "50",
                                                       "--record", record_, "--duration", "60"});
    ASSERT_FALSE(device_.isEmpty());
  }
  QByteArray Recorded() {
    // An unopened file counts as empty, which lets a test poll before the simulator has created
    // it.
    QFile f(record_);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  test::SimulatorProcess sim_;
  QString record_;
  QString device_;
};

TEST_F(SimRoundTrip, WrittenGainsComeBackIntoTheGrid) {
  SetModel("KQ630");
  Open(device_);
  // Nine different values reveal swapped cells; 55555, 65535 and 32768 would turn negative if read
  // as signed 16-bit numbers.
  const QStringList gains{"1", "22", "333", "4444", "55555", "65535", "32768", "7", "0"};
  const char* cells[] = {"Edit23", "Edit24", "Edit25", "Edit26", "Edit27",
                         "Edit28", "Edit29", "Edit30", "Edit31"};
  for (int i = 0; i < 9; ++i) Edit(cells[i])->setText(gains[i]);
  test::Find<QPushButton>(*form_, "Button2")->click();
  // Without this the grid would still hold the typed gains, and the comparison would pass with no
  // answer at all.
  for (const char* cell : cells) Edit(cell)->setText("0");
  test::Find<QPushButton>(*form_, "Button1")->click();
  QStringList grid;
  EXPECT_TRUE(Until([&] {
    grid.clear();
    for (const char* cell : cells) grid << Edit(cell)->text();
    return grid == gains;
  })) << grid.join(',').toStdString();
  EXPECT_TRUE(dialogs_.shown.isEmpty());
}

TEST_F(SimRoundTrip, CommandButtonBytesReachTheModule) {
  SetModel("KQ630");
  Open(device_);
  QByteArray sent;
  for (const auto& [button, bytes] : {std::pair{"BitBtn2", "A557FC"},
                                      {"BitBtn4", "A558FD"},
                                      {"BitBtn5", "A5751A"},
                                      {"BitBtn3", "A5852A"}}) {
    test::Find<QPushButton>(*form_, button)->click();
    sent += test::Hex(bytes);
  }
  // Waiting for at least the sent length lets surplus bytes through to the exact comparison, where
  // they fail.
  EXPECT_TRUE(Until([&] { return Recorded().size() >= sent.size(); }));
  EXPECT_EQ(Recorded().toHex(' '), sent.toHex(' '));
  // The range query is answered and shown.
  EXPECT_TRUE(Until([&] { return Edit("Edit20")->text() == "2000"; }));
}

}  // namespace
}  // namespace kq
