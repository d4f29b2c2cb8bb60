// Where a control of the window's layout table lies in its client area: the benchmarks
// look and click where a user sees the control, without asking the program.
#ifndef KQ_BENCH_SCREEN_CONTROLRECT_H
#define KQ_BENCH_SCREEN_CONTROLRECT_H

#include <optional>
#include <string_view>

#include "app/layout.h"
#include "xscreen.h"

namespace kq::bench {

inline std::optional<ScreenRect> ControlRect(std::string_view name) {
  for (const layout::Control& c : layout::Controls()) {
    if (name != c.name) continue;
    ScreenRect r{c.x, c.y, c.w, c.h};
    if (c.parent != nullptr) {
      const std::optional<ScreenRect> parent = ControlRect(c.parent);
      if (!parent) return std::nullopt;
      r.x += parent->x;
      r.y += parent->y;
    }
    return r;
  }
  return std::nullopt;
}

// The control's rectangle on the screen, the window's client area being at `window`.
inline ScreenRect OnScreen(const ScreenRect& window, std::string_view name) {
  const ScreenRect r = ControlRect(name).value_or(ScreenRect{});
  return {window.x + r.x, window.y + r.y, r.w, r.h};
}

}  // namespace kq::bench

#endif  // KQ_BENCH_SCREEN_CONTROLRECT_H
