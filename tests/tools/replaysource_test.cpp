#include "replaysource.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace kq::sim {
namespace {

std::vector<uint8_t> Ramp(std::size_t n) {
  std::vector<uint8_t> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7);
  return b;
}

// A file of the test's own, removed when the test ends.
class TempFile {
 public:
  explicit TempFile(const std::vector<uint8_t>& bytes)
      : path_(::testing::TempDir() + "replaysource_test_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin") {
    std::ofstream(path_, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Reads the file while the source asks for it, as the loop does when the file is readable.
void Feed(ReplaySource& replay, int64_t nowUs = 0) {
  while (replay.WantsInput()) replay.Read(nowUs);
}

// Opened, read as far as the source wants, and running from wall time 0.
void OpenAndFeed(ReplaySource& replay, const std::string& path, bool loop) {
  std::string error;
  ASSERT_TRUE(replay.Open(path, loop, &error)) << error;
  replay.SetPaused(false, 0);
  Feed(replay);
}

// Everything the source hands out in pieces of at most max, to its end; the sizes of the
// pieces go to pieces when asked for.
std::vector<uint8_t> PlayThrough(ReplaySource& replay, std::size_t max,
                                 std::vector<std::size_t>* pieces = nullptr) {
  std::vector<uint8_t> got;
  while (!replay.done()) {
    if (const std::size_t n = replay.Next(max, got); n > 0 && pieces != nullptr)
      pieces->push_back(n);
    Feed(replay);
  }
  return got;
}

// Hands out every byte once, in order, in pieces of at most the size asked, then is done.
TEST(ReplaySource, HandsOutTheFileOnce) {
  const std::vector<uint8_t> file = Ramp(10000);
  TempFile f(file);
  ReplaySource replay;
  ASSERT_NO_FATAL_FAILURE(OpenAndFeed(replay, f.path(), false));
  std::vector<std::size_t> pieces;
  EXPECT_EQ(PlayThrough(replay, 4096, &pieces), file);
  EXPECT_EQ(pieces, (std::vector<std::size_t>{4096, 4096, 1808}));
  std::vector<uint8_t> got;
  EXPECT_EQ(replay.Next(4096, got), 0u);
  EXPECT_FALSE(replay.isCapture());
}

// With --loop the file starts again at its end; no piece spans the end.
TEST(ReplaySource, LoopStartsAgainAtTheEnd) {
  const std::vector<uint8_t> file = Ramp(1000);
  TempFile f(file);
  ReplaySource replay;
  ASSERT_NO_FATAL_FAILURE(OpenAndFeed(replay, f.path(), true));
  std::vector<uint8_t> got;
  std::vector<std::size_t> pieces;
  while (pieces.size() < 6) {
    if (const std::size_t n = replay.Next(400, got)) pieces.push_back(n);
    Feed(replay);
  }
  EXPECT_EQ(pieces, (std::vector<std::size_t>{400, 400, 200, 400, 400, 200}));
  std::vector<uint8_t> twice = file;
  twice.insert(twice.end(), file.begin(), file.end());
  EXPECT_EQ(got, twice);
  EXPECT_FALSE(replay.done());
}

// An empty file sends nothing, looped or not, and does not spin.
TEST(ReplaySource, EmptyFileIsDoneAtOnce) {
  TempFile f({});
  for (const bool loop : {false, true}) {
    ReplaySource replay;
    ASSERT_NO_FATAL_FAILURE(OpenAndFeed(replay, f.path(), loop));
    std::vector<uint8_t> got;
    EXPECT_TRUE(replay.done());
    EXPECT_FALSE(replay.WantsInput());
    EXPECT_EQ(replay.Next(4096, got), 0u);
    EXPECT_TRUE(got.empty());
  }
}

TEST(ReplaySource, OpensAFileOrSaysWhyNot) {
  // Plain bytes, even those that begin like a capture's mark.
  std::vector<uint8_t> file = Ramp(5000);
  file[0] = kCaptureMagic[0];
  file[1] = kCaptureMagic[1];
  TempFile f(file);
  ReplaySource replay;
  ASSERT_NO_FATAL_FAILURE(OpenAndFeed(replay, f.path(), false));
  EXPECT_TRUE(replay.known());
  EXPECT_FALSE(replay.isCapture());
  EXPECT_EQ(replay.TakeWarning(), "");
  std::vector<uint8_t> got;
  replay.Next(1 << 20, got);
  EXPECT_EQ(got, file);

  const std::string missing = ::testing::TempDir() + "no-such-dir/capture.bin";
  ReplaySource none;
  std::string error;
  EXPECT_FALSE(none.Open(missing, false, &error));
  EXPECT_NE(error.find(missing), std::string::npos) << error;
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

struct Rec {
  uint64_t timeUs;
  std::vector<uint8_t> bytes;
};

std::vector<uint8_t> CaptureOf(const std::vector<Rec>& records) {
  CaptureHeader h;
  h.model = "KQ630";
  h.baudRate = 230400;
  std::vector<uint8_t> file;
  CaptureWriter w;
  EXPECT_EQ(w.AppendHeader(h, file), "");
  for (const Rec& r : records) w.AppendRecord(r.timeUs, r.bytes, file);
  return file;
}

// Three records: 3 bytes at 1 s, 2 at 1.01 s, 5000 at 1.5 s after the capture began.
const std::vector<Rec> kRecords = {{1000000, {1, 2, 3}}, {1010000, {4, 5}}, {1500000, Ramp(5000)}};

// A capture hands out its records' bytes without the record heads, and knows its header.
TEST(ReplaySource, CaptureGivesTheRecordedBytes) {
  TempFile f(CaptureOf(kRecords));
  ReplaySource replay;
  ASSERT_NO_FATAL_FAILURE(OpenAndFeed(replay, f.path(), false));
  EXPECT_TRUE(replay.isCapture());
  EXPECT_EQ(replay.TakeWarning(), "");
  EXPECT_EQ(replay.header().model, "KQ630");
  EXPECT_EQ(replay.header().baudRate, 230400u);
  std::vector<uint8_t> want = {1, 2, 3, 4, 5};
  const std::vector<uint8_t> ramp = Ramp(5000);
  want.insert(want.end(), ramp.begin(), ramp.end());
  std::vector<std::size_t> pieces;
  EXPECT_EQ(PlayThrough(replay, 4096, &pieces), want);
  EXPECT_EQ(pieces, (std::vector<std::size_t>{4096, 909}));
}

// At the recorded pace each record is due its recorded time after the first; a record
// larger than a piece comes in pieces once due; a loop starts again right after the last.
TEST(ReplaySource, RecordedPace) {
  TempFile f(CaptureOf(kRecords));
  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop);
    ReplaySource replay;
    ASSERT_NO_FATAL_FAILURE(OpenAndFeed(replay, f.path(), loop));
    struct Step {
      double elapsed;
      std::size_t max, given;
      double nextDue;
    };
    const Step steps[] = {
        {0.0, 4096, 3, 0.01},  {0.009, 4096, 0, 0.01}, {0.01, 1, 1, 0.01},
        {0.01, 4096, 1, 0.5},  {0.4999, 4096, 0, 0.5}, {0.5, 4096, 4096, 0.5},
        {0.5, 4096, 904, 0.5}, {0.5, 4096, 3, 0.51},   {0.51, 4096, 2, 1.0},
    };
    for (const Step& s : steps) {
      if (!loop && s.elapsed >= 0.5 && s.given == 3) break;  // the end, unlooped
      SCOPED_TRACE(s.elapsed);
      const auto now = static_cast<int64_t>(s.elapsed * 1e6);
      Feed(replay, now);
      std::vector<uint8_t> got;
      EXPECT_EQ(replay.NextDue(now, s.max, got), s.given);
      EXPECT_EQ(got.size(), s.given);
      Feed(replay, now);
      if (!replay.done()) {
        EXPECT_NEAR(static_cast<double>(replay.WaitUs(now)) * 1e-6,
                    std::max(0.0, s.nextDue - s.elapsed), 1e-6);
      }
    }
    EXPECT_EQ(replay.done(), !loop);
  }
}

// While paused (no reader) the replay's time stands still: nothing more becomes due.
TEST(ReplaySource, PausedReplayWaits) {
  TempFile f(CaptureOf(kRecords));
  ReplaySource replay;
  ASSERT_NO_FATAL_FAILURE(OpenAndFeed(replay, f.path(), false));
  std::vector<uint8_t> got;
  EXPECT_EQ(replay.NextDue(0, 4096, got), 3u);
  replay.SetPaused(true, 5'000);
  EXPECT_EQ(replay.NextDue(60'000'000, 4096, got), 0u);
  EXPECT_EQ(replay.WaitUs(60'000'000), ReplaySchedule::kNever);
  replay.SetPaused(false, 60'000'000);
  EXPECT_EQ(replay.WaitUs(60'000'000), 5'000);
  EXPECT_EQ(replay.NextDue(60'005'000, 4096, got), 2u);
}

// A pipe plays as it is written: a record goes out before the next one is there, and the
// source holds no more of the file than it is about to hand out.
TEST(ReplaySource, ReadsAPipeAsItPlays) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::vector<uint8_t> file = CaptureOf(kRecords);
  const std::vector<uint8_t> one = CaptureOf({kRecords[0]});
  ASSERT_EQ(::write(ends[1], one.data(), one.size()), static_cast<ssize_t>(one.size()));
  ReplaySource replay;
  ASSERT_NO_FATAL_FAILURE(OpenAndFeed(replay, "/proc/self/fd/" + std::to_string(ends[0]), false));
  ::close(ends[0]);  // the source opened its own
  std::vector<uint8_t> got;
  EXPECT_EQ(replay.Next(4096, got), 3u);
  EXPECT_TRUE(replay.WantsInput());
  EXPECT_FALSE(replay.done());
  const std::size_t rest = one.size();
  ASSERT_EQ(::write(ends[1], file.data() + rest, file.size() - rest),
            static_cast<ssize_t>(file.size() - rest));
  ::close(ends[1]);
  while (!replay.done()) {
    replay.Read(0);
    replay.Next(4096, got);
  }
  EXPECT_EQ(got.size(), 5005u);
  EXPECT_EQ(replay.error(), "");
}

// A capture cut short replays its whole records, with a warning naming file and offset; a
// fault part-way ends the replay after the records before it, with the reader's message.
TEST(ReplaySource, DamagedCaptures) {
  std::vector<uint8_t> cut = CaptureOf(kRecords);
  cut.resize(cut.size() - 1);
  TempFile cutFile(cut);
  {
    ReplaySource replay;
    ASSERT_NO_FATAL_FAILURE(OpenAndFeed(replay, cutFile.path(), false));
    EXPECT_EQ(PlayThrough(replay, 1 << 20), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    const std::string warning = replay.TakeWarning();
    EXPECT_EQ(warning.rfind(cutFile.path() + ": byte 68: the last record is cut short", 0), 0u)
        << warning;
    EXPECT_NE(warning.find("the 2 whole records before it are replayed"), std::string::npos);
    EXPECT_EQ(replay.TakeWarning(), "");  // told once
    EXPECT_EQ(replay.error(), "");
  }
  std::vector<uint8_t> bad = CaptureOf(kRecords);
  bad[8] = 9;  // major version 9
  TempFile badFile(bad);
  {
    ReplaySource replay;
    ASSERT_NO_FATAL_FAILURE(OpenAndFeed(replay, badFile.path(), false));
    EXPECT_TRUE(replay.done());
    EXPECT_EQ(replay.error().rfind(badFile.path() + ": byte 8: format version 9.0 is newer", 0), 0u)
        << replay.error();
  }
  std::vector<uint8_t> late = CaptureOf(kRecords);
  late[68] = 0x7F;  // the third record's kind
  TempFile lateFile(late);
  {
    ReplaySource replay;
    ASSERT_NO_FATAL_FAILURE(OpenAndFeed(replay, lateFile.path(), true));
    EXPECT_EQ(PlayThrough(replay, 1 << 20), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(replay.error().rfind(lateFile.path() + ": byte 68: record kind 0x7F is unknown", 0),
              0u)
        << replay.error();
  }
}

}  // namespace
}  // namespace kq::sim
