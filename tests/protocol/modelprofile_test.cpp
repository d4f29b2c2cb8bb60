#include "protocol/modelprofile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/frames.h"
#include "protocol/hextext.h"

namespace kq {
namespace {

struct ModelCase {
  const char* text;
  ModuleModel model;
};

TEST(ModuleModel, ExactTextOnly) {
  const ModelCase cases[] = {
      {"KQ10", ModuleModel::kKq10},   {"KQ620", ModuleModel::kKq620},
      {"KQ630", ModuleModel::kKq630}, {"", ModuleModel::kNone},
      {"kq620", ModuleModel::kNone},  {"Kq620", ModuleModel::kNone},
      {" KQ620", ModuleModel::kNone}, {"KQ620 ", ModuleModel::kNone},
      {"KQ6", ModuleModel::kNone},    {"KQ63", ModuleModel::kNone},
      {"KQ6300", ModuleModel::kNone}, {"KQ1", ModuleModel::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(ModuleModelFromText(c.text), c.model) << c.text;
  EXPECT_EQ(ModuleModelFromText(std::string_view("KQ10\0", 5)), ModuleModel::kNone);
  EXPECT_EQ(ModuleModelText(ModuleModel::kKq630), "KQ630");
  EXPECT_EQ(ModuleModelText(ModuleModel::kNone), "");
  EXPECT_TRUE(UsesUploadFrames(ModuleModel::kKq620));
  EXPECT_TRUE(UsesUploadFrames(ModuleModel::kKq630));
  EXPECT_FALSE(UsesUploadFrames(ModuleModel::kKq10));
  EXPECT_FALSE(UsesUploadFrames(ModuleModel::kNone));
}

std::vector<std::string> Presets(const ModelProfile& p) {
  return {p.commandPresets.begin(), p.commandPresets.end()};
}

TEST(ModelProfile, TableOrderAndLookup) {
  const auto rows = ModelProfiles();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].modelText, "KQ620");
  EXPECT_EQ(rows[1].modelText, "KQ630");
  EXPECT_EQ(rows[2].modelText, "KQ10");
  for (const auto& r : rows) {
    EXPECT_EQ(FindModelProfile(r.modelText), &r);
    EXPECT_EQ(ProfileOf(r.model), &r);
    EXPECT_EQ(ModuleModelFromText(r.modelText), r.model);
  }
  EXPECT_EQ(FindModelProfile("kq620"), nullptr);
  EXPECT_EQ(FindModelProfile(" KQ630"), nullptr);
  EXPECT_EQ(FindModelProfile(""), nullptr);
  EXPECT_EQ(ProfileOf(ModuleModel::kNone), nullptr);
}

TEST(ModelProfile, Kq620) {
  const ModelProfile& p = *FindModelProfile("KQ620");
  EXPECT_TRUE(p.bitBtn3Enabled);
  EXPECT_EQ(p.bitBtn4Caption, "YAW清零");
  EXPECT_TRUE(p.setsBitBtn5Caption);
  EXPECT_EQ(p.bitBtn5Caption, "结束输出");
  EXPECT_TRUE(p.bitBtn5Enabled);
  EXPECT_EQ(p.bitBtn6Caption, "KQ620帮助");
  const std::vector<std::string> expect = {"A5 45 EA", "A5 15 BA", "A5 25 CA", "A5 65 0A",
                                           "A5 95 3A", "A5 B5 5A", "A5 C5 6A", "A5 D5 7A",
                                           "A5 A4 49", "A5 A5 4A", "A5 A6 4B", "A5 59 FE",
                                           "A5 AA 4F", "A5 CC 71", "A5 AF 54", "A5 AE 53"};
  EXPECT_EQ(Presets(p), expect);
}

TEST(ModelProfile, Kq630) {
  const ModelProfile& p = *FindModelProfile("KQ630");
  EXPECT_TRUE(p.bitBtn3Enabled);
  EXPECT_EQ(p.bitBtn4Caption, "磁场校准");
  EXPECT_TRUE(p.setsBitBtn5Caption);
  EXPECT_EQ(p.bitBtn5Caption, "精度、频率");
  EXPECT_TRUE(p.bitBtn5Enabled);
  EXPECT_EQ(p.bitBtn6Caption, "KQ630帮助");
  // The KQ620 list without its last four, the two magnetic commands after the 3rd and 8th.
  std::vector<std::string> expect = Presets(*FindModelProfile("KQ620"));
  expect.resize(12);
  expect.insert(expect.begin() + 8, "A5 E5 8A");
  expect.insert(expect.begin() + 3, "A5 35 DA");
  EXPECT_EQ(Presets(p), expect);
  EXPECT_EQ(p.commandPresets.size(), 14u);
}

TEST(ModelProfile, Kq10) {
  const ModelProfile& p = *FindModelProfile("KQ10");
  EXPECT_FALSE(p.bitBtn3Enabled);
  EXPECT_EQ(p.bitBtn4Caption, "YAW清零");
  EXPECT_FALSE(p.setsBitBtn5Caption);  // BitBtn5 keeps the previous profile's caption
  EXPECT_FALSE(p.bitBtn5Enabled);
  EXPECT_EQ(p.bitBtn6Caption, "KQ10帮助");
  EXPECT_EQ(Presets(p), (std::vector<std::string>{"A5 51", "A5 52"}));
}

TEST(ModelProfile, PresetsAreWellFormedCommands) {
  for (const auto& r : ModelProfiles()) {
    for (const std::string_view text : r.commandPresets) {
      const auto bytes = ParseHexText(text);
      if (r.model == ModuleModel::kKq10) {
        EXPECT_EQ(bytes.size(), 2u) << text;
        EXPECT_EQ(bytes[0], 0xA5) << text;
      } else {
        EXPECT_TRUE(CheckCommand(bytes)) << text;
      }
      EXPECT_EQ(text.data()[text.size()], '\0');  // usable as a C string
    }
  }
}

}  // namespace
}  // namespace kq
