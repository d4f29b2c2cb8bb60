/*
 * Checks that a source which forwards to a switchable target passes on reads and signals only from
 * the current one. Two in-memory sources serve as targets, and the test raises their signals by
 * hand.
 */
#include "link/activesource.h"

#include <gtest/gtest.h>

namespace kq {
namespace {

// A source over bytes held in memory, as a recorded stream would be.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(QByteArray bytes) : bytes_(std::move(bytes)) {}
  void Close() override {
    emit aboutToClose();
    open_ = false;
  }
  bool IsOpen() const override { return open_; }
  qint64 BytesAvailable() const override { return bytes_.size(); }
  // Takes bytes off the front, so each is handed out once. An empty buffer gives 0, unlike the -1
  // that ActiveSource gives with no target.
  qint64 Read(char* data, qint64 maxSize) override {
    const qint64 n = std::min<qint64>(maxSize, bytes_.size());
    std::copy_n(bytes_.constData(), n, data);
    bytes_.remove(0, n);
    return n;
  }
  void Arrive() { emit readyRead(); }
  void Vanish() { emit lost(); }

 private:
  QByteArray bytes_;
  bool open_ = true;
};

TEST(ActiveSource, ReadsAndReportsOnlyWhatIsBehindItNow) {
  // Declared before active and so destroyed after it, which keeps its target alive throughout.
  MemorySource first("ab"), second("xyz");
  ActiveSource active;
  int ready = 0, lost = 0;
  QObject::connect(&active, &ByteSource::readyRead, [&] { ++ready; });
  QObject::connect(&active, &ByteSource::lost, [&] { ++lost; });

  EXPECT_FALSE(active.IsOpen()) << "nothing behind it yet";
  char buf[8] = {};
  EXPECT_EQ(active.Read(buf, 8), -1);

  active.SetTarget(&first);
  first.Arrive();
  EXPECT_EQ(active.BytesAvailable(), 2);
  EXPECT_EQ(active.Read(buf, 8), 2);
  EXPECT_EQ(QByteArray(buf, 2), "ab");

  active.SetTarget(&second);
  first.Arrive();  // the old source is no longer heard
  first.Vanish();
  second.Arrive();
  second.Vanish();
  // One arrival from each source while it was the target; the only loss counted is the second's.
  EXPECT_EQ(ready, 2);
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(active.Read(buf, 8), 3);
  EXPECT_EQ(QByteArray(buf, 3), "xyz");
  EXPECT_FALSE(active.TakesCommands());
  EXPECT_FALSE(active.Write("A5 45 EA")) << "a recorded stream takes no command";
}

}  // namespace
}  // namespace kq
