// ModuleModel: the model named by the exact text of the model box ComboBox6.
#ifndef KQ_PROTOCOL_MODULEMODEL_H
#define KQ_PROTOCOL_MODULEMODEL_H

#include <cstdint>
#include <string_view>

namespace kq {

enum class ModuleModel : uint8_t {
  kNone = 0,  // any text that is not exactly one of the three names
  kKq10,
  kKq620,
  kKq630,
};

// "KQ10", "KQ620", "KQ630" compared whole, exactly and case-sensitively; anything else
// (empty, partly typed, other case, leading or trailing spaces) is ModuleModel::kNone.
// The text is UTF-8 (QString::toUtf8() of the box text).
constexpr ModuleModel ModuleModelFromText(std::string_view text) {
  if (text == "KQ10") return ModuleModel::kKq10;
  if (text == "KQ620") return ModuleModel::kKq620;
  if (text == "KQ630") return ModuleModel::kKq630;
  return ModuleModel::kNone;
}

// The model's name ("KQ10", "KQ620", "KQ630"); empty for kNone.
constexpr std::string_view ModuleModelText(ModuleModel model) {
  switch (model) {
    case ModuleModel::kKq10:
      return "KQ10";
    case ModuleModel::kKq620:
      return "KQ620";
    case ModuleModel::kKq630:
      return "KQ630";
    case ModuleModel::kNone:
      break;
  }
  return {};
}

// KQ620 and KQ630 speak the 0x5A 0x5A upload frame; KQ10 its own 8-byte frame.
constexpr bool UsesUploadFrames(ModuleModel model) {
  return model == ModuleModel::kKq620 || model == ModuleModel::kKq630;
}

}  // namespace kq

#endif  // KQ_PROTOCOL_MODULEMODEL_H
