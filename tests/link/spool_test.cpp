#include "link/spool.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <string>

namespace kq {
namespace {

namespace fs = std::filesystem;

SpoolRecord RecordOf(int n, uint64_t frames = 1) {
  return {"message " + std::to_string(n) + std::string(100, 'x'), frames, n % 3 == 0};
}

std::size_t FilesIn(const fs::path& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
  return n;
}

// Reads and writes interleave across many segments; every record comes back once, in order,
// with its frames and flag; read segments are deleted, and so is the folder with the spool.
TEST(Spool, KeepsTheOrderAcrossSegmentsAndDeletesWhatWasRead) {
  QTemporaryDir dir;
  std::string error;
  auto spool = Spool::Open(dir.path().toStdString(), 64 * 1024, error);
  ASSERT_TRUE(spool) << error;
  const fs::path folder = spool->folder();
  int written = 0, read = 0;
  SpoolRecord got;
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(spool->Append(RecordOf(written++, 2)));
    if (round == 0) {
      EXPECT_GT(FilesIn(folder), 3U);  // 4096-byte segments at this bound
    }
    for (int i = 0; i < 150; ++i) {
      ASSERT_TRUE(spool->Pop(got));
      const SpoolRecord want = RecordOf(read++, 2);
      ASSERT_EQ(got.payload, want.payload);
      EXPECT_EQ(got.frames, 2U);
      EXPECT_EQ(got.raw, want.raw);
    }
  }
  EXPECT_EQ(spool->frames(), uint64_t(written - read) * 2);
  while (spool->Pop(got)) ASSERT_EQ(got.payload, RecordOf(read++).payload);
  EXPECT_EQ(read, written);
  EXPECT_TRUE(spool->empty());
  EXPECT_EQ(spool->bytes(), 0U);
  EXPECT_LE(FilesIn(folder), 1U);
  EXPECT_EQ(spool->droppedFrames(), 0U);
  spool.reset();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(dir.path().toStdString()));
}

// Past the bound the oldest segments go whole, counted; what is left is the newest, in order,
// and never more than the bound. A segment being read when it is dropped loses only its rest.
TEST(Spool, TheBoundDropsTheOldestAndCountsThem) {
  QTemporaryDir dir;
  std::string error;
  const uint64_t bound = 64 * 1024;
  auto spool = Spool::Open(dir.path().toStdString(), bound, error);
  ASSERT_TRUE(spool) << error;
  SpoolRecord got;
  const int total = 3000;
  for (int i = 0; i < total; ++i) {
    ASSERT_TRUE(spool->Append(RecordOf(i, 3)));
    ASSERT_LE(spool->bytes(), bound);
    if (i == 10) {
      ASSERT_TRUE(spool->Pop(got));  // the reader is then on the oldest segment
      ASSERT_EQ(got.payload, RecordOf(0).payload);
    }
  }
  const uint64_t waiting = spool->frames();
  EXPECT_GT(spool->droppedFrames(), 0U);
  EXPECT_EQ(spool->droppedFrames() + waiting + 3, uint64_t(total) * 3);
  EXPECT_EQ(spool->droppedRecords() * 3, spool->droppedFrames());
  EXPECT_EQ(spool->droppedRaw(), spool->droppedRecords() / 3);  // records 1.. of which 3, 6, ...
  int next = int(spool->droppedRecords()) + 1;
  int read = 0;
  while (spool->Pop(got)) {
    ASSERT_EQ(got.payload, RecordOf(next++).payload);
    ++read;
  }
  EXPECT_EQ(next, total);
  EXPECT_EQ(uint64_t(read) * 3, waiting);
}

// The spool's folder is its own: a second one in the same place while the first lives, or a
// place that cannot be a folder, is refused with the reason.
TEST(Spool, RefusesAFolderItCannotOwn) {
  QTemporaryDir dir;
  std::string error;
  auto first = Spool::Open(dir.path().toStdString(), 1 << 20, error);
  ASSERT_TRUE(first) << error;
  EXPECT_FALSE(Spool::Open(dir.path().toStdString(), 1 << 20, error));
  EXPECT_NE(error.find("exists already"), std::string::npos) << error;
  const fs::path file = fs::path(dir.path().toStdString()) / "plain";
  std::fclose(std::fopen(file.c_str(), "w"));
  EXPECT_FALSE(Spool::Open(file, 1 << 20, error));
  EXPECT_NE(error.find("cannot make the spool folder"), std::string::npos) << error;
}

}  // namespace
}  // namespace kq
