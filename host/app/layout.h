// The main window as data: every control with its name, kind, place, text and
// look. The window is built from this table; nothing moves at run time.
#ifndef KQ_APP_LAYOUT_H
#define KQ_APP_LAYOUT_H

#include <cstdint>
#include <span>

namespace kq::layout {

enum class Kind : uint8_t {
  kLabel,       // text without background
  kStaticText,  // text on its own background
  kEdit,
  kMemo,
  kComboBox,  // always editable
  kButton,
  kBitBtn,  // button whose caption takes its own colour
  kCheckBox,
  kGroupBox,
  kPanel,
  kScrollBar,
  kUpDown,  // spinner bound to the edit box named in `text`
  kStatusBar,
  kChart,
  kViewer,
};

enum class Face : uint8_t { kInherit, kSans, kCourier, kArial };

struct Font {
  Face face = Face::kInherit;
  int8_t px = 0;  // 0: inherit
  bool bold = true;
};

// 0 = inherit; kRgb | 0xRRGGBB; or one of the desktop's colours.
using Colour = uint32_t;
inline constexpr Colour kInherit = 0;
inline constexpr Colour kRgb = 0x01000000;
inline constexpr Colour kSysButtonFace = 0x02000001;
inline constexpr Colour kSysButtonText = 0x02000002;
inline constexpr Colour kSysMenuText = 0x02000003;
inline constexpr Colour kSysGradientInactiveCaption = 0x02000004;
inline constexpr Colour kSysHotLight = 0x02000005;
inline constexpr Colour kSysWindowText = 0x02000006;

enum Flags : uint16_t {
  kNone = 0,
  kHidden = 1 << 0,
  kReadOnly = 1 << 1,
  kNoBorder = 1 << 2,
  kAutoSize = 1 << 3,   // labels whose size the text decides
  kFixedList = 1 << 4,  // a drop-down box that takes only its items
};

struct Control {
  const char* name;
  Kind kind;
  const char* parent;  // nullptr: the window
  int16_t x, y, w, h;
  const char* text;  // caption or initial text (UTF-8); captions are looked up in kTextContext
  Font font;
  Colour fg;  // text colour
  Colour bg;  // background colour
  uint16_t flags;
};

struct ComboItems {
  const char* box;
  std::span<const char* const> items;
};

struct Range {
  const char* control;
  int min, max, position;
};

// In creation order, which is also the tab order and the stacking order.
std::span<const Control> Controls();
std::span<const ComboItems> ComboBoxItems();
std::span<const Range> Ranges();

inline constexpr int kClientWidth = 1200;
inline constexpr int kClientHeight = 693;
inline constexpr const char* kTitle = "Electronic V3.1";
// The translation context of the table's captions and items.
inline constexpr const char* kTextContext = "kq::layout";

}  // namespace kq::layout

#endif  // KQ_APP_LAYOUT_H
