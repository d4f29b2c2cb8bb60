#include "replaysource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kq::sim {
namespace {

std::vector<uint8_t> Ramp(std::size_t n) {
  std::vector<uint8_t> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7);
  return b;
}

// Hands out every byte once, in order, in pieces of at most the size asked, then is done.
TEST(ReplaySource, HandsOutTheFileOnce) {
  const std::vector<uint8_t> file = Ramp(10000);
  ReplaySource replay(file, false);
  std::vector<uint8_t> got;
  std::vector<std::size_t> pieces;
  while (!replay.done()) pieces.push_back(replay.Next(4096, got));
  EXPECT_EQ(pieces, (std::vector<std::size_t>{4096, 4096, 1808}));
  EXPECT_EQ(got, file);
  EXPECT_EQ(replay.Next(4096, got), 0u);
}

// With --loop the file starts again at its end; no piece spans the end.
TEST(ReplaySource, LoopStartsAgainAtTheEnd) {
  const std::vector<uint8_t> file = Ramp(1000);
  ReplaySource replay(file, true);
  std::vector<uint8_t> got;
  std::vector<std::size_t> pieces;
  for (int i = 0; i < 6; ++i) pieces.push_back(replay.Next(400, got));
  EXPECT_EQ(pieces, (std::vector<std::size_t>{400, 400, 200, 400, 400, 200}));
  std::vector<uint8_t> twice = file;
  twice.insert(twice.end(), file.begin(), file.end());
  EXPECT_EQ(got, twice);
  EXPECT_FALSE(replay.done());
}

// An empty capture sends nothing, looped or not, and does not spin.
TEST(ReplaySource, EmptyFileIsDoneAtOnce) {
  for (const bool loop : {false, true}) {
    ReplaySource replay({}, loop);
    std::vector<uint8_t> got;
    EXPECT_TRUE(replay.done());
    EXPECT_EQ(replay.Next(4096, got), 0u);
    EXPECT_TRUE(got.empty());
  }
}

TEST(ReplaySource, LoadsAFileOrSaysWhyNot) {
  const std::string path = ::testing::TempDir() + "replaysource_test.bin";
  // Plain bytes, even those that begin like a capture's mark.
  std::vector<uint8_t> file = Ramp(5000);
  file[0] = kCaptureMagic[0];
  file[1] = kCaptureMagic[1];
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  ReplaySource replay;
  std::string error, warning = "stale";
  ASSERT_TRUE(replay.Load(path, false, &error, &warning)) << error;
  EXPECT_FALSE(replay.isCapture());
  EXPECT_EQ(warning, "");
  std::vector<uint8_t> got;
  replay.Next(1 << 20, got);
  EXPECT_EQ(got, file);
  std::remove(path.c_str());

  const std::string missing = ::testing::TempDir() + "no-such-dir/capture.bin";
  EXPECT_FALSE(replay.Load(missing, false, &error, &warning));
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

ReplaySource ReadCapture(const std::vector<uint8_t>& file, bool loop, std::string* warning) {
  std::istringstream in(std::string(file.begin(), file.end()));
  ReplaySource replay;
  std::string error;
  EXPECT_TRUE(replay.Read(in, "cap.kqcap", loop, &error, warning)) << error;
  return replay;
}

// A capture hands out its records' bytes without the record heads, and knows its header.
TEST(ReplaySource, CaptureGivesTheRecordedBytes) {
  std::string warning;
  ReplaySource replay = ReadCapture(CaptureOf(kRecords), false, &warning);
  EXPECT_TRUE(replay.isCapture());
  EXPECT_EQ(warning, "");
  EXPECT_EQ(replay.header().model, "KQ630");
  EXPECT_EQ(replay.header().baudRate, 230400u);
  EXPECT_EQ(replay.recordCount(), 3u);
  EXPECT_DOUBLE_EQ(replay.span(), 0.5);
  std::vector<uint8_t> got, want = {1, 2, 3, 4, 5};
  const std::vector<uint8_t> ramp = Ramp(5000);
  want.insert(want.end(), ramp.begin(), ramp.end());
  std::vector<std::size_t> pieces;
  while (!replay.done()) pieces.push_back(replay.Next(4096, got));
  EXPECT_EQ(pieces, (std::vector<std::size_t>{4096, 909}));
  EXPECT_EQ(got, want);
}

// At the recorded pace each record is due its recorded time after the first; a record
// larger than a piece comes in pieces once due; a loop starts again right after the last.
TEST(ReplaySource, RecordedPace) {
  std::string warning;
  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop);
    ReplaySource replay = ReadCapture(CaptureOf(kRecords), loop, &warning);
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
      std::vector<uint8_t> got;
      EXPECT_EQ(replay.NextDue(s.elapsed, s.max, got), s.given);
      EXPECT_EQ(got.size(), s.given);
      if (!replay.done()) {
        EXPECT_NEAR(replay.NextDueAt(), s.nextDue, 1e-9);
      }
    }
    EXPECT_EQ(replay.done(), !loop);
  }
}

// A capture cut short replays its whole records, with a warning naming file and offset; a
// corrupt one is refused with the reader's message.
TEST(ReplaySource, DamagedCaptures) {
  std::vector<uint8_t> cut = CaptureOf(kRecords);
  cut.resize(cut.size() - 1);
  std::string warning;
  ReplaySource replay = ReadCapture(cut, false, &warning);
  EXPECT_EQ(replay.recordCount(), 2u);
  EXPECT_EQ(replay.byteCount(), 5u);
  EXPECT_EQ(warning.rfind("cap.kqcap: byte 68: the last record is cut short", 0), 0u) << warning;
  EXPECT_NE(warning.find("the 2 whole records before it are replayed"), std::string::npos);

  std::vector<uint8_t> bad = CaptureOf(kRecords);
  bad[8] = 9;  // major version 9
  std::istringstream in(std::string(bad.begin(), bad.end()));
  std::string error;
  EXPECT_FALSE(replay.Read(in, "cap.kqcap", false, &error, &warning));
  EXPECT_EQ(error.rfind("cap.kqcap: byte 8: format version 9.0 is newer", 0), 0u) << error;
}

}  // namespace
}  // namespace kq::sim
