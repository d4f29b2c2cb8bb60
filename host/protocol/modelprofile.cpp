#include "protocol/modelprofile.h"

#include <array>

namespace kq {

namespace {

constexpr std::array<std::string_view, 16> kKq620Presets = {
    "A5 45 EA", "A5 15 BA", "A5 25 CA", "A5 65 0A", "A5 95 3A", "A5 B5 5A", "A5 C5 6A", "A5 D5 7A",
    "A5 A4 49", "A5 A5 4A", "A5 A6 4B", "A5 59 FE", "A5 AA 4F", "A5 CC 71", "A5 AF 54", "A5 AE 53",
};

constexpr std::array<std::string_view, 14> kKq630Presets = {
    "A5 45 EA", "A5 15 BA", "A5 25 CA", "A5 35 DA", "A5 65 0A", "A5 95 3A", "A5 B5 5A",
    "A5 C5 6A", "A5 D5 7A", "A5 E5 8A", "A5 A4 49", "A5 A5 4A", "A5 A6 4B", "A5 59 FE",
};

constexpr std::array<std::string_view, 2> kKq10Presets = {"A5 51", "A5 52"};

constexpr std::array<ModelProfile, 3> kProfiles = {{
    {ModuleModel::kKq620, "KQ620", true, "YAW清零", true, "结束输出", true, "KQ620帮助",
     kKq620Presets},
    {ModuleModel::kKq630, "KQ630", true, "磁场校准", true, "精度、频率", true, "KQ630帮助",
     kKq630Presets},
    {ModuleModel::kKq10, "KQ10", false, "YAW清零", false, {}, false, "KQ10帮助", kKq10Presets},
}};

}  // namespace

std::span<const ModelProfile> ModelProfiles() { return kProfiles; }

const ModelProfile* FindModelProfile(std::string_view modelBoxText) {
  for (const ModelProfile& p : kProfiles) {
    if (p.modelText == modelBoxText) return &p;
  }
  return nullptr;
}

const ModelProfile* ProfileOf(ModuleModel model) {
  for (const ModelProfile& p : kProfiles) {
    if (p.model == model) return &p;
  }
  return nullptr;
}

}  // namespace kq
