// Model profiles as data: what ApplyModelProfile gives the command buttons and the
// preset list of ComboBox7 for each model. ApplyModelProfile (host/panel) sets the widgets;
// this is only the table. Every text is a UTF-8 string literal, so .data() is also NUL-terminated.
#ifndef KQ_PROTOCOL_MODELPROFILE_H
#define KQ_PROTOCOL_MODELPROFILE_H

#include <span>
#include <string_view>

#include "protocol/modulemodel.h"

namespace kq {

struct ModelProfile {
  ModuleModel model;
  std::string_view modelText;       // exact model box text that selects the row
  bool bitBtn3Enabled;              // BitBtn3 "读取量程"
  std::string_view bitBtn4Caption;  // always set
  bool setsBitBtn5Caption;          // false: BitBtn5 keeps the caption it has (KQ10)
  std::string_view bitBtn5Caption;  // meaningful only when setsBitBtn5Caption
  bool bitBtn5Enabled;
  std::string_view bitBtn6Caption;                   // help button
  std::span<const std::string_view> commandPresets;  // ComboBox7 list, in list order
};

// The three rows in the order ApplyModelProfile tests them: KQ620, KQ630, KQ10.
std::span<const ModelProfile> ModelProfiles();

// The row whose modelText equals text exactly, or nullptr when the text names no model
// (ApplyModelProfile then changes nothing).
const ModelProfile* FindModelProfile(std::string_view modelBoxText);

// The row of a model, or nullptr for ModuleModel::kNone.
const ModelProfile* ProfileOf(ModuleModel model);

}  // namespace kq

#endif  // KQ_PROTOCOL_MODELPROFILE_H
