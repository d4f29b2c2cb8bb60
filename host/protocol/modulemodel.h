// ModuleModel: the model named by the exact text of the model box ComboBox6. Each value is
// one row of the profile table (modelprofile.cpp), which holds everything that differs
// between models; the names and texts below are read from that table.
#ifndef KQ_PROTOCOL_MODULEMODEL_H
#define KQ_PROTOCOL_MODULEMODEL_H

#include <cstdint>
#include <string_view>

namespace kq {

// The models the code names. A row added to the profile table needs no name here: it takes
// the next number after kKq630.
enum class ModuleModel : uint8_t {
  kNone = 0,  // any text that names no row
  kKq10,
  kKq620,
  kKq630,
};

// The model whose row's text equals text whole, exactly and case-sensitively; anything else
// (empty, partly typed, other case, leading or trailing spaces) is ModuleModel::kNone.
// The text is UTF-8 (QString::toUtf8() of the box text).
ModuleModel ModuleModelFromText(std::string_view text);

// The model's name ("KQ10", "KQ620", ...); empty for kNone.
std::string_view ModuleModelText(ModuleModel model);

}  // namespace kq

#endif  // KQ_PROTOCOL_MODULEMODEL_H
