#include "link/settingssaver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>

#include "link/portsettings.h"

namespace kq {
namespace {

bool Until(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

TEST(SettingsSaverTest, TheCallerDoesNotWaitAndNoSaveIsLostAtTheEnd) {
  QTemporaryDir dir;
  const PortSettingsFile file(dir.filePath("Basic_Set_620.ini"));
  QSemaphore disk;  // the first save waits here, as on a busy disk
  {
    SettingsSaver saver;
    saver.Save([&] {
      disk.acquire();
      return file.SetOption("LogFormat", "CSV");
    });
    for (const char* v : {"0", "1"}) saver.Save([&, v] { return file.SetOption("Capture", v); });
    EXPECT_EQ(file.Option("LogFormat"), std::nullopt) << "the caller waited for the save";
    disk.release();
  }  // the saver's end waits for its saves
  EXPECT_EQ(file.Option("LogFormat"), "CSV");
  EXPECT_EQ(file.Option("Capture"), "1") << "saves ran out of order";
}

TEST(SettingsSaverTest, AFailedSaveIsReportedOnTheOwnersThread) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir("Basic_Set_620.ini"));  // a folder where the file goes
  const PortSettingsFile file(dir.filePath("Basic_Set_620.ini"));
  SettingsSaver saver;
  QString message;
  QThread* reportedOn = nullptr;
  QObject::connect(&saver, &SettingsSaver::failed, [&](const QString& m) {
    message = m;
    reportedOn = QThread::currentThread();
  });
  saver.Save([&] { return file.SetOption("Capture", "1"); });
  ASSERT_TRUE(Until([&] { return !message.isEmpty(); }));
  EXPECT_EQ(message, "Unable to write to " + QDir::toNativeSeparators(file.path()));
  EXPECT_EQ(reportedOn, QThread::currentThread());
}

// A save on the saver's thread and one on the caller's, at the same time, each keep the
// other's key: every save rewrites the whole file from what it read.
TEST(SettingsSaverTest, SavesFromTwoThreadsKeepEachOthersKeys) {
  QTemporaryDir dir;
  const PortSettingsFile file(dir.filePath("Basic_Set_620.ini"));
  constexpr int kRounds = 40;
  {
    SettingsSaver saver;
    for (int i = 1; i <= kRounds; ++i) {
      saver.Save([&, i] { return file.SetOption("Capture", QString::number(i)); });
      ASSERT_FALSE(file.SetOption("LogFormat", QString::number(i)));
    }
  }
  EXPECT_EQ(file.Option("Capture"), QString::number(kRounds));
  EXPECT_EQ(file.Option("LogFormat"), QString::number(kRounds));
}

}  // namespace
}  // namespace kq
