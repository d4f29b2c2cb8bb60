/*
 * Checks the table of model profiles against expectations written out by hand: which text names a
 * model, which row belongs to it, and what that row holds for the buttons, the presets, the frames
 * and the help page. A text maps to a ModuleModel, and FindModelProfile and ProfileOf lead from
 * the text or the model to the same row. ButtonCommandText then gives the command of a button for
 * a model. Because the expected values are repeated here, a deliberate change to a row needs the
 * same change in these cases.
 */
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
  // The explicit length 5 keeps the trailing NUL in the view. Without it the text would end at the
  // NUL and match KQ10.
  EXPECT_EQ(ModuleModelFromText(std::string_view("KQ10\0", 5)), ModuleModel::kNone);
  EXPECT_EQ(ModuleModelText(ModuleModel::kKq630), "KQ630");
  EXPECT_EQ(ModuleModelText(ModuleModel::kNone), "");
  EXPECT_EQ(FrameFamilyOf(ModuleModel::kKq620), FrameFamily::kUpload);
  EXPECT_EQ(FrameFamilyOf(ModuleModel::kKq630), FrameFamily::kUpload);
  EXPECT_EQ(FrameFamilyOf(ModuleModel::kKq10), FrameFamily::kKq10);
  EXPECT_EQ(FrameFamilyOf(ModuleModel::kNone), FrameFamily::kNone);
}

// Copies the presets into strings so that one comparison covers the whole list, order included,
// and a mismatch prints readable texts.
std::vector<std::string> Presets(const ModelProfile& p) {
  return {p.commandPresets.begin(), p.commandPresets.end()};
}

TEST(ModelProfile, TableOrderAndLookup) {
  const auto rows = ModelProfiles();
  // This must be an ASSERT, because the fixed indexes below would read past the end of a shorter
  // table.
  ASSERT_GE(rows.size(), 3u);  // the three models, then any added later
  EXPECT_EQ(rows[0].modelText, "KQ620");
  EXPECT_EQ(rows[1].modelText, "KQ630");
  EXPECT_EQ(rows[2].modelText, "KQ10");
  for (const auto& r : rows) {
    EXPECT_NE(r.model, ModuleModel::kNone);
    // The addresses are compared, so a lookup has to return the table's own row and not a copy. If
    // two rows shared a text or a model, one of them would fail here.
    EXPECT_EQ(FindModelProfile(r.modelText), &r);
    EXPECT_EQ(ProfileOf(r.model), &r);
    EXPECT_EQ(ModuleModelFromText(r.modelText), r.model);
    EXPECT_EQ(ModuleModelText(r.model), r.modelText);
  }
  EXPECT_EQ(FindModelProfile("kq620"), nullptr);
  EXPECT_EQ(FindModelProfile(" KQ630"), nullptr);
  EXPECT_EQ(FindModelProfile(""), nullptr);
  EXPECT_EQ(ProfileOf(ModuleModel::kNone), nullptr);
}

// What each model's row gives the buttons and the preset list.
struct ProfileCase {
  const char* modelText;
  bool bitBtn3Enabled;
  const char* bitBtn4Caption;
  const char* bitBtn5Caption;  // nullptr: BitBtn5 keeps the previous profile's caption
  bool bitBtn5Enabled;
  const char* bitBtn6Caption;
  std::vector<std::string> presets;
};

// What each model's row says of the module and its help page.
struct ModuleCase {
  ModuleModel model;
  FrameFamily frames;
  std::size_t statusValues, rangeValues;
  // A bit set of kOut flags, compared as a whole: an extra group fails just as a missing one does.
  uint32_t groups;
  CommandSet commands;
  const char* manual;
  const char* window;
  // This order is separate from the table's. The table runs KQ620, KQ630, KQ10, while these
  // numbers put KQ630 first, KQ10 second and KQ620 last.
  int startupOrder;
};

TEST(ModelProfile, WhatEachModuleSends) {
  const ModuleCase cases[] = {
      {ModuleModel::kKq620, FrameFamily::kUpload, 2, 2, kOutEuler | kOutAcc | kOutGyr | kOutQuat,
       CommandSet::kKq620, "kq620", "Form4", 2},
      {ModuleModel::kKq630, FrameFamily::kUpload, 4, 3,
       kOutEuler | kOutAcc | kOutGyr | kOutMag | kOutQuat, CommandSet::kKq630, "kq630", "Form2", 0},
      {ModuleModel::kKq10, FrameFamily::kKq10, 0, 0, kOutEuler, CommandSet::kKq10, "kq10", "Form3",
       1},
  };
  for (const ModuleCase& c : cases) {
    const ModelProfile* p = ProfileOf(c.model);
    // Ends the test here on a missing row, since the lines below dereference p.
    ASSERT_NE(p, nullptr);
    SCOPED_TRACE(std::string(p->modelText));
    EXPECT_EQ(p->frames, c.frames);
    EXPECT_EQ(p->statusValueCount, c.statusValues);
    EXPECT_EQ(p->rangeValueCount, c.rangeValues);
    EXPECT_EQ(p->outputGroups, c.groups);
    EXPECT_EQ(p->commands, c.commands);
    EXPECT_EQ(p->help.manual, c.manual);
    EXPECT_EQ(p->help.window, c.window);
    EXPECT_EQ(p->help.startupOrder, c.startupOrder);
  }
}

// The buttons' commands, framed as each model frames commands.
TEST(ModelProfile, ButtonCommandTexts) {
  // KQ620 and KQ630 commands are three bytes, the last being the low byte of the sum of the first
  // two: A5 + 57 = FC, and A5 + 85 = 12A, which leaves 2A. KQ10 commands stop after the second
  // byte.
  const struct {
    ModuleModel model;
    const char* texts[4];  // BitBtn2, BitBtn3, BitBtn4, BitBtn5; "": refused
  } cases[] = {
      {ModuleModel::kKq630, {"A557FC", "A5852A", "A558FD", "A5751A"}},
      {ModuleModel::kKq620, {"A557FC", "A5852A", "A558FD", "A5751A"}},
      {ModuleModel::kKq10, {"A554", "", "A555", ""}},
      {ModuleModel::kNone, {"", "", "", ""}},
  };
  const CommandButton buttons[] = {CommandButton::kBitBtn2, CommandButton::kBitBtn3,
                                   CommandButton::kBitBtn4, CommandButton::kBitBtn5};
  for (const auto& c : cases) {
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
      // KQ10 refuses BitBtn3 and BitBtn5, the same two buttons its profile row disables, so the
      // two tables of cases have to be changed together.
      EXPECT_EQ(ButtonCommandText(buttons[i], c.model), c.texts[i])
          << ModuleModelText(c.model) << " button " << i;
    }
  }
}

const ProfileCase kProfileCases[] = {
    {"KQ620",
     true,
     "YAW清零",
     "结束输出",
     true,
     "KQ620帮助",
     {"A5 45 EA", "A5 15 BA", "A5 25 CA", "A5 65 0A", "A5 95 3A", "A5 B5 5A", "A5 C5 6A",
      "A5 D5 7A", "A5 A4 49", "A5 A5 4A", "A5 A6 4B", "A5 59 FE", "A5 AA 4F", "A5 CC 71",
      "A5 AF 54", "A5 AE 53"}},
    // The KQ620 list without its last four, the two magnetic commands after the 3rd and 8th.
    {"KQ630",
     true,
     "磁场校准",
     "精度、频率",
     true,
     "KQ630帮助",
     {"A5 45 EA", "A5 15 BA", "A5 25 CA", "A5 35 DA", "A5 65 0A", "A5 95 3A", "A5 B5 5A",
      "A5 C5 6A", "A5 D5 7A", "A5 E5 8A", "A5 A4 49", "A5 A5 4A", "A5 A6 4B", "A5 59 FE"}},
    {"KQ10", false, "YAW清零", nullptr, false, "KQ10帮助", {"A5 51", "A5 52"}},
};

TEST(ModelProfile, EachModelsRow) {
  for (const ProfileCase& c : kProfileCases) {
    SCOPED_TRACE(c.modelText);
    const ModelProfile* p = FindModelProfile(c.modelText);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->bitBtn3Enabled, c.bitBtn3Enabled);
    EXPECT_EQ(p->bitBtn4Caption, c.bitBtn4Caption);
    // The flag is checked for every model, the caption only where the case has one. The KQ10 case
    // has a null pointer there, which cannot be compared as text.
    EXPECT_EQ(p->setsBitBtn5Caption, c.bitBtn5Caption != nullptr);
    if (c.bitBtn5Caption != nullptr) {
      EXPECT_EQ(p->bitBtn5Caption, c.bitBtn5Caption);
    }
    EXPECT_EQ(p->bitBtn5Enabled, c.bitBtn5Enabled);
    EXPECT_EQ(p->bitBtn6Caption, c.bitBtn6Caption);
    EXPECT_EQ(Presets(*p), c.presets);
  }
}

TEST(ModelProfile, PresetsAreWellFormedCommands) {
  for (const auto& r : ModelProfiles()) {
    for (const std::string_view text : r.commandPresets) {
      const auto bytes = ParseHexText(text);
      // KQ10 presets carry no sum byte, so only their length and head are checked. The others must
      // pass CheckCommand, as A5 45 EA does with A5 + 45 = EA.
      if (r.frames == FrameFamily::kKq10) {
        EXPECT_EQ(bytes.size(), 2u) << text;
        EXPECT_EQ(bytes[0], 0xA5) << text;
      } else {
        EXPECT_TRUE(CheckCommand(bytes)) << text;
      }
      // Reads one element past the view, which string_view itself does not promise to be readable.
      // It works while each preset views a whole NUL-terminated literal; a preset cut from the
      // middle of a longer string would break it.
      EXPECT_EQ(text.data()[text.size()], '\0');  // usable as a C string
    }
  }
}

}  // namespace
}  // namespace kq
