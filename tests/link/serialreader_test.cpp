#include "link/serialreader.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPort>
#include <functional>

#include "ptypair.h"

namespace kq {
namespace {

// The reader on a real port object over a pty: what it leans on in QSerialPort
// (serialreader.h) shows here first when the library changes.
class SerialReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    QObject::connect(&reader_, &SerialReader::readyRead, [this] { ++told_; });
    QObject::connect(&reader_, &SerialReader::lost, [this] { ++lost_; });
    port_.setPortName(pty_.slavePath());
    ASSERT_TRUE(port_.open(QIODevice::ReadWrite));
    reader_.Opened();
  }
  static bool Until(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
  }
  // Queued bytes are there: a watch of the device would have fired by the loop's next turns.
  void TurnsOfTheLoop() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }
  QByteArray ReadAll() {
    char buffer[256];
    const qint64 n = reader_.Read(buffer, sizeof buffer);
    return n < 0 ? QByteArray("<failed>") : QByteArray(buffer, int(n));
  }

  test::PtyPair pty_;
  QSerialPort port_;
  SerialReader reader_{port_};
  int told_ = 0;
  int lost_ = 0;
};

// The port takes the first byte and stops watching; the reader hands that byte out first,
// once, and the rest from the driver, and nothing wakes it for bytes it did not ask about.
TEST_F(SerialReaderTest, TheHeldByteComesFirstAndOnceAndThePortWatchesNoMore) {
  pty_.Write("ABCDEF");
  ASSERT_TRUE(Until([&] { return told_ == 1 && reader_.BytesAvailable() == 6; }));
  EXPECT_EQ(port_.bytesAvailable(), 1) << "the port object buffers one byte";
  EXPECT_EQ(ReadAll(), "ABCDEF");
  EXPECT_EQ(reader_.BytesAvailable(), 0);
  EXPECT_EQ(port_.bytesAvailable(), 1) << "the taken byte stays in the port's buffer";

  pty_.Write("GH");
  ASSERT_TRUE(Until([&] { return reader_.BytesAvailable() == 2; }));
  TurnsOfTheLoop();
  EXPECT_EQ(told_, 1) << "bytes nobody asked to be told of woke the reader";
  EXPECT_EQ(ReadAll(), "GH");
  EXPECT_EQ(ReadAll(), "");
}

// After everything is taken, Watch() wakes the reader for the next byte, once each time.
TEST_F(SerialReaderTest, TheWatchIsReArmedForEachNextByte) {
  pty_.Write("A");
  ASSERT_TRUE(Until([&] { return told_ == 1; }));
  EXPECT_EQ(ReadAll(), "A");
  for (const char* next : {"B", "CD", "E"}) {
    SCOPED_TRACE(next);
    const int before = told_;
    reader_.Watch();
    pty_.Write(next);
    ASSERT_TRUE(Until([&] { return told_ == before + 1; }));
    EXPECT_EQ(ReadAll(), next);
    pty_.Write("Z");  // not watched: told of at the next Watch()
    ASSERT_TRUE(Until([&] { return reader_.BytesAvailable() == 1; }));
    TurnsOfTheLoop();
    EXPECT_EQ(told_, before + 1);
    EXPECT_EQ(ReadAll(), "Z");
  }
  EXPECT_EQ(lost_, 0);
}

// With the port's buffer cleared nothing is held: the port itself watches again, and hands
// out the next byte through its own buffer.
TEST_F(SerialReaderTest, AfterAClearThePortWatchesAgain) {
  pty_.Write("AB");
  ASSERT_TRUE(Until([&] { return told_ == 1 && reader_.BytesAvailable() == 2; }));
  EXPECT_EQ(ReadAll(), "AB");
  port_.clear();
  reader_.Cleared();
  reader_.Watch();
  pty_.Write("C");
  ASSERT_TRUE(Until([&] { return told_ == 2; }));
  EXPECT_EQ(port_.bytesAvailable(), 1);
  EXPECT_EQ(ReadAll(), "C");
}

// A device that goes away while the reader waits, with nothing queued, is told as lost, not
// as bytes to read: the hung-up line itself reads as empty.
TEST_F(SerialReaderTest, AHangUpWithNothingQueuedIsLost) {
  pty_.Write("A");
  ASSERT_TRUE(Until([&] { return told_ == 1; }));
  EXPECT_EQ(ReadAll(), "A");
  reader_.Watch();
  pty_.CloseMaster();
  ASSERT_TRUE(Until([&] { return lost_ == 1; }));
  EXPECT_EQ(told_, 1);
  EXPECT_EQ(ReadAll(), "");
}

}  // namespace
}  // namespace kq
