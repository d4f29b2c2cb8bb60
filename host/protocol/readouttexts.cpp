/*
 * Holds the latest values of the readouts and turns them into text on demand. OnFrames copies the
 * numbers and marks their group in dirty_; Update formats the marked groups into fields_ and
 * clears the marks. Many runs between two calls of Update thus cost one formatting per group.
 */
#include "protocol/readouttexts.h"

#include <algorithm>
#include <utility>

#include "protocol/numberformat.h"

namespace kq {
namespace {

// Where a sensor group's x, y, z stand among the fields.
constexpr std::size_t kFirstCount = 3;

}  // namespace

ReadoutTexts::Fields ReadoutTexts::FieldsBeforeData() {
  Fields fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    fields[i] = i < kFirstCount ? kAngleTextBeforeData : kCountTextBeforeData;
  }
  return fields;
}

ReadoutTexts::ReadoutTexts(std::string decimalSeparator, Fields initial)
    : decimalSeparator_(std::move(decimalSeparator)), fields_(std::move(initial)) {}

void ReadoutTexts::OnFrames(const FrameRun& run) {
  if (run.frames.empty()) return;
  // These are the values after the whole run, so earlier frames of the same kind in it leave no
  // trace here.
  const LiveData& live = *run.after;
  if (run.Has(FrameReport::kEulerKinds)) {
    latest_.roll = live.roll;
    latest_.pitch = live.pitch;
    latest_.yaw = live.yaw;
    dirty_[kGroupEuler] = true;
  }
  for (const FrameReport::Kind kind : kTripleKinds) {
    if (!run.Has(FrameReport::Bit(kind))) continue;
    const ChartGroup group = FrameReport::GroupOf(kind);
    const int16_t* src = SensorTriple(live, group);
    // Copied out of the run's LiveData, so Update can format later without it.
    std::copy(src, src + 3, SensorTriple(latest_, group));
    dirty_[group] = true;
  }
}

bool ReadoutTexts::Update() {
  bool changed = false;
  if (dirty_[kGroupEuler]) {
    const float angles[] = {latest_.roll, latest_.pitch, latest_.yaw};
    for (std::size_t i = 0; i < 3; ++i) fields_[i] = FormatFixed(angles[i], 2, decimalSeparator_);
    changed = true;
  }
  for (int g = kGroupAcc; g <= kGroupMag; ++g) {
    if (!dirty_[std::size_t(g)]) continue;
    const int16_t* v = SensorTriple(latest_, g);
    // Three fields per sensor after the three angles: the group one above kGroupAcc starts at 3 +
    // 1 * 3 = 6.
    const std::size_t first = kFirstCount + std::size_t(g - kGroupAcc) * 3;
    for (std::size_t i = 0; i < 3; ++i) fields_[first + i] = FormatDecimal(v[i]);
    changed = true;
  }
  // Cleared after the formatting: if that throws, the groups stay marked and the next call formats
  // them again.
  dirty_.fill(false);
  return changed;
}

std::string ReadoutTexts::Row() {
  Update();
  // The views point into fields_, which stays unchanged until the row is built.
  std::array<std::string_view, kLogFieldCount> views;
  std::copy(fields_.begin(), fields_.end(), views.begin());
  return FormatLogRow(views);
}

}  // namespace kq
