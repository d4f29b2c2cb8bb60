/*
 * Holds a compile-time table with one row per module model and answers lookups into it.
 * ModuleModelFromText turns the model box text into a model number through FindModelProfile; the
 * model's text, frame family and button commands are then found from that number through
 * ProfileOf. Numbered fills in missing model numbers and TableIsConsistent checks the result
 * before the program can be built. The table is constant and lives as long as the program, so the
 * pointers, spans and views handed out stay valid.
 */
#include "protocol/modelprofile.h"

#include <array>

#include "protocol/frames.h"
#include "protocol/hextext.h"
#include "protocol/wire.h"

namespace kq {

namespace {

namespace w = wire;

// The third byte is the sum of the first two modulo 256, as BuildCommand makes it: A5 + 65 = 10A,
// so "A5 65 0A". A new entry needs its sum worked out by hand, since nothing here checks these
// texts.
constexpr std::string_view kKq620Presets[] = {
    "A5 45 EA", "A5 15 BA", "A5 25 CA", "A5 65 0A", "A5 95 3A", "A5 B5 5A", "A5 C5 6A", "A5 D5 7A",
    "A5 A4 49", "A5 A5 4A", "A5 A6 4B", "A5 59 FE", "A5 AA 4F", "A5 CC 71", "A5 AF 54", "A5 AE 53",
};

constexpr std::string_view kKq630Presets[] = {
    "A5 45 EA", "A5 15 BA", "A5 25 CA", "A5 35 DA", "A5 65 0A", "A5 95 3A", "A5 B5 5A",
    "A5 C5 6A", "A5 D5 7A", "A5 E5 8A", "A5 A4 49", "A5 A5 4A", "A5 A6 4B", "A5 59 FE",
};

// Two bytes only, because KQ10 commands carry no sum.
constexpr std::string_view kKq10Presets[] = {"A5 51", "A5 52"};

// Rows without a model get the numbers after the named ones, in table order.
template <std::size_t N>
constexpr std::array<ModelProfile, N> Numbered(std::array<ModelProfile, N> rows) {
  // kKq630 is 3 and the increment comes first, so the first row without a model gets 4, the next
  // 5. This relies on kKq630 being the highest named value; a name added above it could share its
  // number with an unnamed row.
  auto next = static_cast<uint8_t>(ModuleModel::kKq630);
  for (ModelProfile& row : rows) {
    if (row.model == ModuleModel::kNone) row.model = static_cast<ModuleModel>(++next);
  }
  return rows;
}

// Designated initializers must keep the field order of ModelProfile. The value counts take fields
// from the front of the frame: KQ620's range count of 2 means acc and gyr without mag, matching
// its lack of kOutMag. A button without a command is also disabled, as in the KQ10 row.
constexpr auto kProfiles = Numbered(std::to_array<ModelProfile>({
    {
        .modelText = "KQ620",
        .bitBtn3Enabled = true,
        .bitBtn4Caption = KQ_TRANSLATE_NOOP("kq::ModelProfile", "YAW清零"),
        .setsBitBtn5Caption = true,
        .bitBtn5Caption = KQ_TRANSLATE_NOOP("kq::ModelProfile", "结束输出"),
        .bitBtn5Enabled = true,
        .bitBtn6Caption = KQ_TRANSLATE_NOOP("kq::ModelProfile", "KQ620帮助"),
        .commandPresets = kKq620Presets,
        .bitBtn2Command = w::CMD_CALIBRATE_ACC_GYR,
        .bitBtn3Command = w::CMD_READ_RANGES,
        .bitBtn4Command = w::CMD_YAW_ZERO_620,
        .bitBtn5Command = w::CMD_STATUS_OR_STOP,
        .frames = FrameFamily::kUpload,
        .statusValueCount = 2,
        .rangeValueCount = 2,
        .outputGroups = kOutEuler | kOutAcc | kOutGyr | kOutQuat,
        .commands = CommandSet::kKq620,
        .help = {.manual = "kq620", .window = "Form4", .startupOrder = 2},
        .model = ModuleModel::kKq620,
    },
    {
        .modelText = "KQ630",
        .bitBtn3Enabled = true,
        .bitBtn4Caption = KQ_TRANSLATE_NOOP("kq::ModelProfile", "磁场校准"),
        .setsBitBtn5Caption = true,
        .bitBtn5Caption = KQ_TRANSLATE_NOOP("kq::ModelProfile", "精度、频率"),
        .bitBtn5Enabled = true,
        .bitBtn6Caption = KQ_TRANSLATE_NOOP("kq::ModelProfile", "KQ630帮助"),
        .commandPresets = kKq630Presets,
        .bitBtn2Command = w::CMD_CALIBRATE_ACC_GYR,
        .bitBtn3Command = w::CMD_READ_RANGES,
        .bitBtn4Command = w::CMD_CALIBRATE_MAG,
        .bitBtn5Command = w::CMD_STATUS_OR_STOP,
        .frames = FrameFamily::kUpload,
        .statusValueCount = 4,
        .rangeValueCount = 3,
        .outputGroups = kAllOutputGroups,
        .commands = CommandSet::kKq630,
        .help = {.manual = "kq630", .window = "Form2", .startupOrder = 0},
        .model = ModuleModel::kKq630,
    },
    {
        .modelText = "KQ10",
        .bitBtn3Enabled = false,
        .bitBtn4Caption = KQ_TRANSLATE_NOOP("kq::ModelProfile", "YAW清零"),
        .setsBitBtn5Caption = false,
        .bitBtn5Caption = {},
        .bitBtn5Enabled = false,
        .bitBtn6Caption = KQ_TRANSLATE_NOOP("kq::ModelProfile", "KQ10帮助"),
        .commandPresets = kKq10Presets,
        .bitBtn2Command = w::CMD10_CALIBRATE,
        .bitBtn3Command = std::nullopt,
        .bitBtn4Command = w::CMD10_YAW_ZERO,
        .bitBtn5Command = std::nullopt,
        .frames = FrameFamily::kKq10,
        .statusValueCount = 0,
        .rangeValueCount = 0,
        .outputGroups = kOutEuler,
        .commands = CommandSet::kKq10,
        .help = {.manual = "kq10", .window = "Form3", .startupOrder = 1},
        .model = ModuleModel::kKq10,
    },
}));

// Each model once, each text once, each row a frame family: lookups in both directions agree.
constexpr bool TableIsConsistent() {
  for (std::size_t i = 0; i < kProfiles.size(); ++i) {
    if (kProfiles[i].frames == FrameFamily::kNone || kProfiles[i].modelText.empty()) return false;
    for (std::size_t j = i + 1; j < kProfiles.size(); ++j) {
      if (kProfiles[i].model == kProfiles[j].model) return false;
      if (kProfiles[i].modelText == kProfiles[j].modelText) return false;
      // Help window names must differ too, so two models cannot share one.
      if (kProfiles[i].help.window == kProfiles[j].help.window) return false;
    }
  }
  return true;
}
static_assert(TableIsConsistent());

}  // namespace

std::span<const ModelProfile> ModelProfiles() { return kProfiles; }

const ModelProfile* FindModelProfile(std::string_view modelBoxText) {
  for (const ModelProfile& p : kProfiles) {
    // An empty text matches nothing, since TableIsConsistent refuses a row with an empty
    // modelText.
    if (p.modelText == modelBoxText) return &p;
  }
  return nullptr;
}

const ModelProfile* ProfileOf(ModuleModel model) {
  // kNone finds no row because Numbered has replaced it in the table.
  for (const ModelProfile& p : kProfiles) {
    if (p.model == model) return &p;
  }
  return nullptr;
}

ModuleModel ModuleModelFromText(std::string_view text) {
  const ModelProfile* p = FindModelProfile(text);
  return p != nullptr ? p->model : ModuleModel::kNone;
}

std::string_view ModuleModelText(ModuleModel model) {
  const ModelProfile* p = ProfileOf(model);
  return p != nullptr ? p->modelText : std::string_view();
}

FrameFamily FrameFamilyOf(ModuleModel model) {
  const ModelProfile* p = ProfileOf(model);
  return p != nullptr ? p->frames : FrameFamily::kNone;
}

std::string ButtonCommandText(CommandButton button, ModuleModel model) {
  const ModelProfile* p = ProfileOf(model);
  if (p == nullptr) return {};
  // Indexed by the value of CommandButton, so the entries must stay in the order of that enum,
  // with kBitBtn2 at 0.
  static constexpr std::optional<uint8_t> ModelProfile::*kCommandOf[] = {
      &ModelProfile::bitBtn2Command, &ModelProfile::bitBtn3Command, &ModelProfile::bitBtn4Command,
      &ModelProfile::bitBtn5Command};
  const std::optional<uint8_t>& code = p->*kCommandOf[static_cast<std::size_t>(button)];
  // Same empty text as for an unknown model; a caller cannot tell the two cases apart.
  if (!code) return {};
  // The frame family decides whether a sum follows: code 54 gives "A554" for KQ10, while code 57
  // gives "A557FC" for the others, as A5 + 57 = FC.
  if (p->frames == FrameFamily::kKq10) return FormatHexBytes(BuildKq10Command(*code), "");
  return FormatHexBytes(BuildCommand(*code), "");
}

}  // namespace kq
