// Model profiles: one row per module model holds everything that differs between models:
// what ApplyModelProfile (host/panel) puts on the buttons and the preset list, the command
// behind each button, how the module frames its bytes and how many values the host shows,
// which groups it sends, which commands the simulated module answers, and its help page.
// Every other part looks the model up here; adding a model is adding a row (and its manual).
// Every text is a UTF-8 string literal, so .data() is also NUL-terminated.
#ifndef KQ_PROTOCOL_MODELPROFILE_H
#define KQ_PROTOCOL_MODELPROFILE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "protocol/modulemodel.h"

namespace kq {

// How a model frames its bytes, both ways.
enum class FrameFamily : uint8_t {
  kNone,    // no model: nothing is decoded
  kKq10,    // module: AA yaw roll pitch 55; host: A5 code
  kUpload,  // module: 5A 5A type N data sum; host: A5 code sum
};

// The commands a module answers and what they do (kq-sim's command table), named by the
// model that brought them. A model may answer the set of another.
enum class CommandSet : uint8_t { kKq10, kKq620, kKq630 };

// The groups of values a module sends, as bits.
enum OutputGroup : uint32_t {
  kOutEuler = 1u << 0,
  kOutAcc = 1u << 1,
  kOutGyr = 1u << 2,
  kOutMag = 1u << 3,
  kOutQuat = 1u << 4,
};
inline constexpr uint32_t kAllOutputGroups = kOutEuler | kOutAcc | kOutGyr | kOutMag | kOutQuat;

// The four fixed-command buttons under the command line.
enum class CommandButton : uint8_t { kBitBtn2, kBitBtn3, kBitBtn4, kBitBtn5 };

struct HelpPage {
  std::string_view manual;  // the manual's text, resource :/help/<manual>.txt
  std::string_view window;  // object name of the window that shows it
  // 0: the window is made at the first request, and shown; 1, 2, ...: it is made hidden at
  // start-up, in this order.
  int startupOrder;
};

// Marks a caption the window shows, for the translation files (Qt's lupdate reads it as
// QT_TRANSLATE_NOOP); the panel looks it up in kProfileTextContext where it shows it.
#define KQ_TRANSLATE_NOOP(context, text) text
inline constexpr const char* kProfileTextContext = "kq::ModelProfile";

struct ModelProfile {
  std::string_view modelText;  // exact model box text that selects the row

  // What ApplyModelProfile gives the widgets.
  bool bitBtn3Enabled;              // BitBtn3 "读取量程"
  std::string_view bitBtn4Caption;  // always set
  bool setsBitBtn5Caption;          // false: BitBtn5 keeps the caption it has (KQ10)
  std::string_view bitBtn5Caption;  // meaningful only when setsBitBtn5Caption
  bool bitBtn5Enabled;
  std::string_view bitBtn6Caption;                   // help button
  std::span<const std::string_view> commandPresets;  // ComboBox7 list, in list order

  // The command code each button sends, framed as `frames` frames commands; none: the click
  // is refused with "未输入型号". No profile changes BitBtn2's caption or enabled state.
  std::optional<uint8_t> bitBtn2Command;
  std::optional<uint8_t> bitBtn3Command;
  std::optional<uint8_t> bitBtn4Command;
  std::optional<uint8_t> bitBtn5Command;

  // What the module sends, and how much of it the host shows.
  FrameFamily frames;
  std::size_t statusValueCount;  // of FT_STATUS: acc, gyr, mag accuracy, output rate
  std::size_t rangeValueCount;   // of FT_RANGE: acc (g), gyr (dps), mag (uT) range
  uint32_t outputGroups;         // OutputGroup bits; a module sends them all from power-up

  CommandSet commands;  // what the module answers
  HelpPage help;

  // Given for the models the code names; the table numbers the other rows.
  ModuleModel model = ModuleModel::kNone;
};

// Every row, in the order ApplyModelProfile tests them: KQ620, KQ630, KQ10, then any other.
std::span<const ModelProfile> ModelProfiles();

// The row whose modelText equals text exactly, or nullptr when the text names no model
// (ApplyModelProfile then changes nothing).
const ModelProfile* FindModelProfile(std::string_view modelBoxText);

// The row of a model, or nullptr for ModuleModel::kNone.
const ModelProfile* ProfileOf(ModuleModel model);

// The model's frame family; kNone for no model.
FrameFamily FrameFamilyOf(ModuleModel model);

// The hex text a button sends for the model ("A557FC", "A554"): its code framed as the
// model frames commands, digits without spaces. Empty when the model has no command for the
// button, or names no model.
std::string ButtonCommandText(CommandButton button, ModuleModel model);

}  // namespace kq

#endif  // KQ_PROTOCOL_MODELPROFILE_H
