// Replays the inputs kept in tests/fuzz/regressions/<target>/ (crashes the fuzzers found,
// and hand-made boundary inputs) through the fuzz harness, with the main compiler. A new
// crash file dropped into one of those folders becomes a test case here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../fuzz/harness.h"
#include "protocol/frames.h"

namespace kq {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void RunTarget(const std::string& target, const std::vector<uint8_t>& in) {
  const uint8_t* d = in.data();
  const std::size_t n = in.size();
  if (target == "decoder_kq10") fuzz::FuzzDecoder(ModuleModel::kKq10, d, n);
  if (target == "decoder_kq620") fuzz::FuzzDecoder(ModuleModel::kKq620, d, n);
  if (target == "decoder_kq630") fuzz::FuzzDecoder(ModuleModel::kKq630, d, n);
  if (target == "decoder_switch") fuzz::FuzzDecoderModelSwitch(d, n);
  if (target == "hextext") fuzz::FuzzHexText(d, n);
  if (target == "commands") fuzz::FuzzCommands(d, n);
}

const char* const kTargets[] = {"decoder_kq10",   "decoder_kq620", "decoder_kq630",
                                "decoder_switch", "hextext",       "commands"};

TEST(FuzzRegressions, SavedInputs) {
  const fs::path root = KQ_FUZZ_REGRESSIONS_DIR;
  ASSERT_TRUE(fs::is_directory(root)) << root;
  // A folder no target replays would keep its inputs out of the test unseen.
  for (const auto& entry : fs::directory_iterator(root)) {
    if (!entry.is_directory()) continue;
    const std::string name = entry.path().filename().string();
    EXPECT_NE(std::find(std::begin(kTargets), std::end(kTargets), name), std::end(kTargets))
        << entry.path() << " is no fuzz target's folder";
  }
  int files = 0;
  for (const char* target : kTargets) {
    const fs::path dir = root / target;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (!entry.is_regular_file() || entry.path().filename().string().rfind('.', 0) == 0) {
        continue;
      }
      SCOPED_TRACE(entry.path().string());
      RunTarget(target, ReadFile(entry.path()));
      ++files;
    }
  }
  RecordProperty("files", files);
  // Nothing found means a moved folder or a wrong path, not a clean slate.
  EXPECT_GT(files, 0) << "no saved input under " << root;
}

// The harness itself, on a few inputs, so that it is exercised without clang too.
TEST(FuzzRegressions, HarnessOnBuiltInInputs) {
  std::vector<uint8_t> stream = {4, 7};
  for (const auto& f : {BuildEulerFrame(1, 2, 3), BuildAccFrame(4, 5, 6),
                        BuildStatusFrame(std::vector<uint16_t>{1, 2, 3, 4}),
                        BuildRangeFrame(std::vector<uint16_t>{1, 2, 3}), BuildPidFrame({}),
                        BuildUploadFrame(0x45, {})}) {
    stream.insert(stream.end(), f.begin(), f.end());
  }
  const auto k10 = BuildKq10Frame(1, 2, 3);
  stream.insert(stream.end(), k10.begin(), k10.end());
  for (const char* target : kTargets) RunTarget(target, stream);
  const std::string text = "A5 45 EA,a5-45-ea 0xA5 \xE4\xB8\xAD G5";
  RunTarget("hextext", std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace
}  // namespace kq
