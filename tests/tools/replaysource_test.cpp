#include "replaysource.h"

#include <gtest/gtest.h>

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
  const std::vector<uint8_t> file = Ramp(5000);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  ReplaySource replay;
  std::string error;
  ASSERT_TRUE(replay.Load(path, false, &error)) << error;
  std::vector<uint8_t> got;
  replay.Next(1 << 20, got);
  EXPECT_EQ(got, file);
  std::remove(path.c_str());

  const std::string missing = ::testing::TempDir() + "no-such-dir/capture.bin";
  EXPECT_FALSE(replay.Load(missing, false, &error));
  EXPECT_NE(error.find(missing), std::string::npos) << error;
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

}  // namespace
}  // namespace kq::sim
