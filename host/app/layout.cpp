/*
 * Describes the main window as constant tables: a row for each control with its kind, parent,
 * place, text, font, colours and flags, then the entries of the drop-down lists and the number
 * ranges. BuildForm reads them through the three accessors at the end, in the order controls,
 * lists, ranges, because the later two refer to controls by name. Nothing here changes at run
 * time. The names are the link to the rest of the program: BuildForm looks them up again to fill
 * FormUi, so a row renamed here needs the same change in the bindings.
 */
#include "app/layout.h"

#include <QtGlobal>
#include <array>

#include "protocol/readouttexts.h"

namespace kq::layout {
namespace {

// Adds the kRgb mark to a 0xRRGGBB value, so that ToColor in the form builder can tell it from the
// kSys colours by its top byte. The argument has to leave that byte clear, or the mark may no
// longer be recognised. Black therefore is kRgb with no colour bits set, a value of its own and
// not the same as kInherit.
constexpr Colour Rgb(uint32_t rgb) { return kRgb | rgb; }

// Navy, red and lime mark Roll, Pitch and Yaw in three places: the statistics headings, the PID
// rows and the attitude labels. The chart's series boxes have a different set, red, green and
// yellow. The constants are shared with unrelated controls (kRed also colours BitBtn6), so to
// recolour an axis change its rows, not the constant.
constexpr Colour kBlack = Rgb(0x000000), kWhite = Rgb(0xFFFFFF), kAqua = Rgb(0x00FFFF),
                 kFuchsia = Rgb(0xFF00FF), kNavy = Rgb(0x000080), kRed = Rgb(0xFF0000),
                 kLime = Rgb(0x00FF00), kYellow = Rgb(0xFFFF00), kPurple = Rgb(0x800080),
                 kSkyBlue = Rgb(0xA6CAF0), kTeal = Rgb(0x008080), kGreen = Rgb(0x008000),
                 kBlue = Rgb(0x0000FF), kOlive = Rgb(0x808000), kMaroon = Rgb(0x800000);

// For controls without a font of their own. ApplyFont leaves a widget alone when the pixel size is
// 0, and Qt then hands down the font of its parent.
constexpr Font kInh{};
// Sizes are in pixels, not points, so the text keeps its proportion to the fixed pixel boxes
// whatever the screen's resolution setting. kCour14 serves only the captions GYR(dps) and MAG(μt),
// the longest in the data group, where the cells begin at x = 64 and limit the room to their left.
constexpr Font kB11{Face::kSans, 11, true}, kR11{Face::kSans, 11, false},
    kB13{Face::kSans, 13, true}, kB16{Face::kSans, 16, true}, kB19{Face::kSans, 19, true},
    kCourB19{Face::kCourier, 19, true}, kCour16{Face::kCourier, 16, false},
    kCour14{Face::kCourier, 14, false};

using K = Kind;
// Has an effect on kEdit rows only, where it turns the frame off. The cells of the grid touch each
// other: the first column starts at 35 and is 57 wide, so the next starts at 92, and the MIN row
// starts at 34 + 24 = 58. The rate cell Edit41 uses it as well.
constexpr uint16_t kStat = kNoBorder;  // borderless cells of the statistics grid
// The widget takes its size from its text and font and is then moved to x, y, which is why these
// rows have 0 for width and height. A caption that gets longer in another language is still shown
// whole, but nothing beside it moves. For children of the status bar the flag and all four numbers
// go unused, as the bar places them.
constexpr uint16_t kAuto = kAutoSize;

// The readouts' texts before any frame are the log's too: one definition for both.
constexpr const char* kReadout = kAngleTextBeforeData.data();
// Starting text of the received and sent byte counts, Edit13 and Edit14. The leading blanks push
// the digit to the right in a left-aligned field.
constexpr const char* kCount = "      0";
// Starting text of the cells in the data group. Only the pointer is passed on and the form builder
// reads up to the terminating zero, so the shared constant has to be zero-terminated; the same
// goes for kReadout.
constexpr const char* kData = kCountTextBeforeData.data();
// Starting text of the statistics cells, whose numbers run down each column first: Edit32 and
// Edit33 are MAX and MIN of Roll, Edit34 and Edit35 those of Pitch, Edit36 and Edit37 those of
// Yaw. The ΔS row follows as Edit38 to Edit40. The form builder binds them by number, so the third
// slot is the MAX of Pitch. Edit38 has a text of its own and does not follow a change made here.
constexpr const char* kCell = "    0";

// clang-format off
constexpr Control kTable[] = {
  // 3D view, with the offset slider, "dis" box and statistics panels over it.
  {"GLSceneViewer1", K::kViewer,    nullptr,  16,   8, 417, 321, "",       kInh,  kInherit, kBlack, kNone},
  {"ScrollBar1",     K::kScrollBar, nullptr,  16,   8, 417,  17, "",       kInh,  kInherit, kInherit, kNone},
  {"CheckBox15",     K::kCheckBox,  nullptr, 392, 312,  41,  17, "dis",    kB11,  kAqua, kSysButtonText, kNone},
  {"Panel1",         K::kPanel,     nullptr,  20, 224, 201, 105, "",       kInh,  kInherit, kBlack, kHidden},
  {"StaticText1",    K::kStaticText, "Panel1", 32,  5,  40,  28, "Roll",   kB19,  kNavy, kBlack, kNone},
  {"StaticText2",    K::kStaticText, "Panel1", 91,  5,  50,  28, "Pitch",  kB19,  kRed, kBlack, kNone},
  {"StaticText3",    K::kStaticText, "Panel1", 147, 6,  43,  28, "Yaw",    kB19,  kLime, kBlack, kNone},
  {"StaticText4",    K::kStaticText, "Panel1", -1, 35,  35,  20, "MAX",    kB13,  kAqua, kBlack, kNone},
  {"StaticText5",    K::kStaticText, "Panel1",  1, 61,  31,  20, "MIN",    kB13,  kAqua, kBlack, kNone},
  {"StaticText6",    K::kStaticText, "Panel1",  2, 81,  27,  20, "ΔS",     kB13,  kAqua, kBlack, kNone},
  {"Edit32",         K::kEdit,      "Panel1",  35, 34,  57,  24, kCell,    kB13,  kFuchsia, kBlack, kStat},
  {"Edit33",         K::kEdit,      "Panel1",  35, 58,  57,  24, kCell,    kB13,  kFuchsia, kSysMenuText, kStat},
  {"Edit34",         K::kEdit,      "Panel1",  92, 34,  57,  24, kCell,    kB13,  kFuchsia, kBlack, kStat},
  {"Edit35",         K::kEdit,      "Panel1",  92, 58,  57,  24, kCell,    kB13,  kFuchsia, kBlack, kStat},
  {"Edit36",         K::kEdit,      "Panel1", 149, 34,  49,  24, kCell,    kB13,  kFuchsia, kBlack, kStat},
  {"Edit37",         K::kEdit,      "Panel1", 149, 58,  49,  24, kCell,    kB13,  kFuchsia, kBlack, kStat},
  {"Edit38",         K::kEdit,      "Panel1",  35, 81,  57,  24, "    0  ", kB13, kFuchsia, kBlack, kStat},
  {"Edit39",         K::kEdit,      "Panel1",  92, 81,  57,  24, kCell,    kB13,  kFuchsia, kBlack, kStat},
  {"Edit40",         K::kEdit,      "Panel1", 149, 81,  49,  24, kCell,    kB13,  kFuchsia, kBlack, kStat},
  {"Panel2",         K::kPanel,     nullptr, 304, 280,  89,  49, "",       kInh,  kInherit, kBlack, kHidden},
  {"Edit41",         K::kEdit,      "Panel2",   8, 24,  49,  21, "0.00",   kB11,  kFuchsia, kBlack, kStat},
  {"Label35",        K::kLabel,     "Panel2",  59, 23,   0,   0, "Hz",     kB11,  kAqua, kInherit, kAuto},

  // PID grid.
  {"Label31", K::kLabel, nullptr, 520,  8, 0, 0, "P",     kB16, kInherit, kInherit, kAuto},
  {"Label32", K::kLabel, nullptr, 584,  8, 0, 0, "I",     kB16, kInherit, kInherit, kAuto},
  {"Label33", K::kLabel, nullptr, 648,  8, 0, 0, "D",     kB16, kInherit, kInherit, kAuto},
  {"Label28", K::kLabel, nullptr, 440, 32, 0, 0, "Roll",  kB19, kNavy, kInherit, kAuto},
  {"Label29", K::kLabel, nullptr, 440, 64, 0, 0, "Pitch", kB19, kRed, kInherit, kAuto},
  {"Label30", K::kLabel, nullptr, 440, 88, 0, 0, "Yaw",   kB19, kLime, kInherit, kAuto},
  {"Edit23",  K::kEdit,   nullptr, 488, 32, 57, 21, "0",      kInh, kInherit, kInherit, kNone},
  {"UpDown1", K::kUpDown, nullptr, 545, 32, 17, 21, "Edit23", kInh, kInherit, kInherit, kNone},
  {"Edit24",  K::kEdit,   nullptr, 560, 32, 49, 21, "0",      kInh, kInherit, kInherit, kNone},
  {"UpDown2", K::kUpDown, nullptr, 609, 32, 17, 21, "Edit24", kInh, kInherit, kInherit, kNone},
  {"Edit25",  K::kEdit,   nullptr, 624, 32, 49, 21, "0",      kInh, kInherit, kInherit, kNone},
  {"UpDown3", K::kUpDown, nullptr, 673, 32, 17, 21, "Edit25", kInh, kInherit, kInherit, kNone},
  {"Edit26",  K::kEdit,   nullptr, 488, 60, 57, 21, "0",      kInh, kInherit, kInherit, kNone},
  {"UpDown4", K::kUpDown, nullptr, 545, 60, 16, 21, "Edit26", kInh, kInherit, kInherit, kNone},
  {"Edit27",  K::kEdit,   nullptr, 560, 61, 49, 21, "0",      kInh, kInherit, kInherit, kNone},
  {"UpDown5", K::kUpDown, nullptr, 609, 61, 16, 21, "Edit27", kInh, kInherit, kInherit, kNone},
  {"Edit28",  K::kEdit,   nullptr, 625, 60, 49, 21, "0",      kInh, kInherit, kInherit, kNone},
  {"UpDown6", K::kUpDown, nullptr, 674, 60, 16, 21, "Edit28", kInh, kInherit, kInherit, kNone},
  {"Edit29",  K::kEdit,   nullptr, 488, 88, 57, 21, "0",      kInh, kInherit, kInherit, kNone},
  {"UpDown7", K::kUpDown, nullptr, 545, 88, 16, 21, "Edit29", kInh, kInherit, kInherit, kNone},
  {"Edit30",  K::kEdit,   nullptr, 560, 88, 49, 21, "0",      kInh, kInherit, kInherit, kNone},
  {"UpDown8", K::kUpDown, nullptr, 609, 88, 16, 21, "Edit30", kInh, kInherit, kInherit, kNone},
  {"Edit31",  K::kEdit,   nullptr, 624, 88, 49, 21, "0",      kInh, kInherit, kInherit, kNone},
  {"UpDown9", K::kUpDown, nullptr, 673, 88, 16, 21, "Edit31", kInh, kInherit, kInherit, kNone},
  {"Button1", K::kButton, nullptr, 691, 32, 22, 25, QT_TRANSLATE_NOOP("kq::layout", "读"),     kInh, kInherit, kInherit, kNone},
  {"Button2", K::kButton, nullptr, 691, 84, 22, 25, QT_TRANSLATE_NOOP("kq::layout", "写"),     kInh, kInherit, kInherit, kNone},

  // Receive display, command line and command buttons.
  {"Memo2",     K::kMemo,     nullptr, 440, 112, 273, 177, "",           kR11, kInherit, kInherit, kReadOnly},
  {"ComboBox7", K::kComboBox, nullptr, 440, 296, 273,  21, "A5 45 EA",   kInh, kInherit, kInherit, kNone},
  {"BitBtn2",   K::kBitBtn,   nullptr, 440, 320,  65,  25, QT_TRANSLATE_NOOP("kq::layout", "加陀校准"),   kB11, kTeal, kInherit, kNone},
  {"BitBtn4",   K::kBitBtn,   nullptr, 504, 320,  65,  25, QT_TRANSLATE_NOOP("kq::layout", "磁场校准"),   kB11, kTeal, kInherit, kNone},
  // Beside the magnetometer calibration, in the gap before the next button: its coverage view.
  {"BitBtn9",   K::kBitBtn,   nullptr, 569, 320,  15,  25, "…",          kB11, kTeal, kInherit, kNone},
  {"BitBtn3",   K::kBitBtn,   nullptr, 584, 320,  65,  25, QT_TRANSLATE_NOOP("kq::layout", "读取量程"),   kB11, kTeal, kInherit, kNone},
  {"BitBtn5",   K::kBitBtn,   nullptr, 648, 320,  65,  25, QT_TRANSLATE_NOOP("kq::layout", "精度、频率"), kB11, kTeal, kInherit, kNone},

  // Attitude and quaternion readouts, send controls.
  {"Label8",      K::kLabel,    nullptr, 728,  16, 37, 24, "Roll",   kB19, kNavy, kInherit, kNone},
  {"Edit1",       K::kEdit,     nullptr, 768,  16, 65, 24, kReadout, kB13, kPurple, kYellow, kNone},
  {"Label9",      K::kLabel,    nullptr, 720,  48, 47, 24, "Pitch",  kB19, kRed, kInherit, kNone},
  {"Edit2",       K::kEdit,     nullptr, 768,  48, 65, 24, kReadout, kB13, kPurple, kYellow, kNone},
  {"Label10",     K::kLabel,    nullptr, 728,  80, 40, 24, "Yaw",    kB19, kLime, kInherit, kNone},
  {"Edit3",       K::kEdit,     nullptr, 768,  80, 65, 24, kReadout, kB13, kPurple, kYellow, kNone},
  {"Label1",      K::kLabel,    nullptr, 736, 120, 22, 22, "q0",     kCourB19, kBlack, kInherit, kNone},
  {"Edit15",      K::kEdit,     nullptr, 768, 120, 65, 24, kReadout, kB13, kBlack, kSkyBlue, kNone},
  {"Label2",      K::kLabel,    nullptr, 736, 152, 22, 22, "q1",     kCourB19, kBlack, kInherit, kNone},
  {"Edit16",      K::kEdit,     nullptr, 768, 152, 65, 24, kReadout, kB13, kBlack, kSkyBlue, kNone},
  {"Label20",     K::kLabel,    nullptr, 736, 184, 22, 22, "q2",     kCourB19, kBlack, kInherit, kNone},
  {"Edit17",      K::kEdit,     nullptr, 768, 184, 65, 24, kReadout, kB13, kBlack, kSkyBlue, kNone},
  {"Label21",     K::kLabel,    nullptr, 736, 216, 22, 22, "q3",     kCourB19, kBlack, kInherit, kNone},
  {"Edit18",      K::kEdit,     nullptr, 768, 216, 65, 24, kReadout, kB13, kBlack, kSkyBlue, kNone},
  {"Edit13",      K::kEdit,     nullptr, 776, 256, 73, 21, kCount,   kInh, kInherit, kAqua, kNone},
  {"CheckBox13",  K::kCheckBox, nullptr, 720, 264, 57, 17, QT_TRANSLATE_NOOP("kq::layout", "显示"),   kB11, kGreen, kInherit, kNone},
  {"Label34",     K::kLabel,    nullptr, 800, 280, 16, 13, "Rx",     kInh, kInherit, kInherit, kNone},
  {"CheckBox14",  K::kCheckBox, nullptr, 720, 296, 49, 17, QT_TRANSLATE_NOOP("kq::layout", "自动"),   kB11, kGreen, kInherit, kNone},
  {"btnSendData", K::kButton,   nullptr, 776, 296, 75, 33, QT_TRANSLATE_NOOP("kq::layout", "发送数据"), kInh, kInherit, kInherit, kNone},
  {"Label27",     K::kLabel,    nullptr, 720, 320, 13, 13, "T:",     kInh, kInherit, kInherit, kNone},
  {"Memo3",       K::kMemo,     nullptr, 736, 320, 33, 17, "100",    kR11, kInherit, kInherit, kNone},
  {"Edit14",      K::kEdit,     nullptr, 776, 328, 73, 21, kCount,   kInh, kInherit, kAqua, kNone},

  // Data group.
  {"GroupBox2", K::kGroupBox, nullptr,     855,  11, 137, 337, QT_TRANSLATE_NOOP("kq::layout", "数据"),     kInh,   kInherit, kSysButtonFace, kNone},
  {"Label11",   K::kLabel,    "GroupBox2",   7,  16,   0,   0, "Acc_x",    kCour16, kInherit, kInherit, kAuto},
  {"Edit4",     K::kEdit,     "GroupBox2",  64,  16,  65,  24, kData,      kB13, kBlack, kWhite, kNone},
  {"Label12",   K::kLabel,    "GroupBox2",   7,  40,   0,   0, "Acc_y",    kCour16, kInherit, kInherit, kAuto},
  {"Edit5",     K::kEdit,     "GroupBox2",  64,  40,  65,  24, kData,      kB13, kBlack, kWhite, kNone},
  {"Label13",   K::kLabel,    "GroupBox2",   7,  64,   0,   0, "Acc_z",    kCour16, kInherit, kInherit, kAuto},
  {"Edit6",     K::kEdit,     "GroupBox2",  64,  64,  65,  24, kData,      kB13, kBlack, kWhite, kNone},
  {"Label14",   K::kLabel,    "GroupBox2",   5,  88,   0,   0, "Gyr_x",    kCour16, kInherit, kInherit, kAuto},
  {"Edit7",     K::kEdit,     "GroupBox2",  64,  88,  65,  24, kData,      kB13, kBlack, kWhite, kNone},
  {"Label15",   K::kLabel,    "GroupBox2",   5, 112,   0,   0, "Gyr_y",    kCour16, kInherit, kInherit, kAuto},
  {"Edit8",     K::kEdit,     "GroupBox2",  64, 113,  65,  24, kData,      kB13, kBlack, kWhite, kNone},
  {"Label16",   K::kLabel,    "GroupBox2",   5, 136,   0,   0, "Gyr_z",    kCour16, kInherit, kInherit, kAuto},
  {"Edit9",     K::kEdit,     "GroupBox2",  64, 136,  65,  24, kData,      kB13, kBlack, kWhite, kNone},
  {"Label17",   K::kLabel,    "GroupBox2",   7, 160,   0,   0, "Mag_x",    kCour16, kInherit, kInherit, kAuto},
  {"Edit10",    K::kEdit,     "GroupBox2",  64, 160,  65,  24, kData,      kB13, kBlack, kWhite, kNone},
  {"Label18",   K::kLabel,    "GroupBox2",   7, 184,   0,   0, "Mag_y",    kCour16, kInherit, kInherit, kAuto},
  {"Edit11",    K::kEdit,     "GroupBox2",  64, 184,  65,  24, kData,      kB13, kBlack, kWhite, kNone},
  {"Label19",   K::kLabel,    "GroupBox2",   7, 207,   0,   0, "Mag_z",    kCour16, kInherit, kInherit, kAuto},
  {"Edit12",    K::kEdit,     "GroupBox2",  64, 208,  65,  24, kData,      kB13, kBlack, kWhite, kNone},
  {"Label22",   K::kLabel,    "GroupBox2",   7, 231,   0,   0, "ACC(g)",   kCour16, kInherit, kInherit, kAuto},
  {"Edit19",    K::kEdit,     "GroupBox2",  64, 232,  65,  24, kData,      kB13, kBlack, kWhite, kNone},
  {"Label23",   K::kLabel,    "GroupBox2",  -1, 256,   0,   0, "GYR(dps)", kCour14, kInherit, kInherit, kAuto},
  {"Edit20",    K::kEdit,     "GroupBox2",  64, 256,  65,  24, kData,      kB13, kBlack, kWhite, kNone},
  {"Label25",   K::kLabel,    "GroupBox2",   7, 280,   0,   0, "MAG(μt)",  kCour14, kInherit, kInherit, kAuto},
  {"Edit21",    K::kEdit,     "GroupBox2",  64, 280,  65,  24, kData,      kB13, kBlack, kWhite, kNone},
  {"Label24",   K::kLabel,    "GroupBox2",  23, 304,   0,   0, "AUR",      kCour16, kInherit, kInherit, kAuto},
  {"Edit22",    K::kEdit,     "GroupBox2",  64, 304,  65,  24, kData,      kB13, kBlack, kWhite, kNone},

  // Settings group and the buttons under it.
  {"GroupBox1", K::kGroupBox, nullptr,     1000,   8, 177, 225, QT_TRANSLATE_NOOP("kq::layout", "基本设置"),   kInh, kInherit, kInherit, kNone},
  {"Label3",    K::kLabel,    "GroupBox1",    7,  24,   0,   0, QT_TRANSLATE_NOOP("kq::layout", "端口号  "),   kInh, kInherit, kInherit, kAuto},
  {"ComboBox1", K::kComboBox, "GroupBox1",   64,  24, 105,  21, "",           kInh, kInherit, kInherit, kNone},
  {"Label4",    K::kLabel,    "GroupBox1",    9,  56,   0,   0, QT_TRANSLATE_NOOP("kq::layout", "波特率  "),   kInh, kInherit, kInherit, kAuto},
  {"ComboBox2", K::kComboBox, "GroupBox1",   64,  56, 105,  21, "",           kInh, kInherit, kInherit, kNone},
  {"Label5",    K::kLabel,    "GroupBox1",    9,  88,   0,   0, QT_TRANSLATE_NOOP("kq::layout", "数据位  "),   kInh, kInherit, kInherit, kAuto},
  {"ComboBox3", K::kComboBox, "GroupBox1",   64,  88, 105,  21, "",           kInh, kInherit, kInherit, kNone},
  {"Label6",    K::kLabel,    "GroupBox1",    9, 120,   0,   0, QT_TRANSLATE_NOOP("kq::layout", "校验  "),     kInh, kInherit, kInherit, kAuto},
  {"ComboBox4", K::kComboBox, "GroupBox1",   64, 120, 105,  21, "",           kInh, kInherit, kInherit, kNone},
  {"Label7",    K::kLabel,    "GroupBox1",    9, 152,   0,   0, QT_TRANSLATE_NOOP("kq::layout", "停止位  "),   kInh, kInherit, kInherit, kAuto},
  {"ComboBox5", K::kComboBox, "GroupBox1",   64, 152, 105,  21, "",           kInh, kInherit, kInherit, kNone},
  {"Label26",   K::kLabel,    "GroupBox1",    9, 184,   0,   0, QT_TRANSLATE_NOOP("kq::layout", "型号"),       kInh, kInherit, kInherit, kAuto},
  {"ComboBox6", K::kComboBox, "GroupBox1",   64, 184, 105,  21, "",           kInh, kInherit, kInherit, kNone},
  {"btnOpenCom",  K::kButton, nullptr, 1000, 240, 75, 33, QT_TRANSLATE_NOOP("kq::layout", "打开串口 "),  kB11, kBlack, kInherit, kNone},
  {"btnCloseCom", K::kButton, nullptr, 1104, 240, 75, 33, QT_TRANSLATE_NOOP("kq::layout", "关闭串口"),   kInh, kInherit, kInherit, kNone},
  {"BitBtn7",     K::kBitBtn, nullptr, 1000, 280, 73, 25, QT_TRANSLATE_NOOP("kq::layout", "TXT保存"),    kB11, kGreen, kInherit, kNone},
  {"BitBtn1",     K::kBitBtn, nullptr, 1104, 280, 75, 25, QT_TRANSLATE_NOOP("kq::layout", "KQ淘宝官网"), kB11, kBlue, kInherit, kNone},
  {"BitBtn6",     K::kBitBtn, nullptr, 1000, 312, 73, 25, QT_TRANSLATE_NOOP("kq::layout", "帮助"),       kB13, kRed, kInherit, kNone},
  {"BitBtn8",     K::kBitBtn, nullptr, 1105, 312, 73, 25, QT_TRANSLATE_NOOP("kq::layout", "清除"),       kB11, kFuchsia, kInherit, kNone},

  // Chart and its series boxes.
  {"RPY",        K::kChart,    nullptr,  16, 352, 1169, 305, "",      kInh, kInherit, kInherit, kNone},
  {"CheckBox1",  K::kCheckBox, nullptr,  16, 656, 49, 17, "RoLL",  kInh, kInherit, kRed, kNone},
  {"CheckBox2",  K::kCheckBox, nullptr,  64, 656, 49, 17, "Pitch", kInh, kInherit, kGreen, kNone},
  {"CheckBox3",  K::kCheckBox, nullptr, 112, 656, 49, 17, "Yaw",   kInh, kInherit, kYellow, kNone},
  {"CheckBox4",  K::kCheckBox, nullptr, 160, 656, 65, 17, "Acc_x", kInh, kInherit, kBlue, kNone},
  {"CheckBox5",  K::kCheckBox, nullptr, 224, 656, 65, 17, "Acc_y", kInh, kInherit, kOlive, kNone},
  {"CheckBox6",  K::kCheckBox, nullptr, 288, 656, 65, 17, "Acc_z", kInh, kInherit, kPurple, kNone},
  {"CheckBox7",  K::kCheckBox, nullptr, 352, 656, 65, 17, "Gyr_x", kInh, kInherit, kMaroon, kNone},
  {"CheckBox8",  K::kCheckBox, nullptr, 416, 656, 65, 17, "Gyr_y", kInh, kInherit, kTeal, kNone},
  {"CheckBox9",  K::kCheckBox, nullptr, 480, 656, 65, 17, "Gyr_z", kInh, kInherit, kAqua, kNone},
  {"CheckBox10", K::kCheckBox, nullptr, 544, 656, 65, 17, "Mag_x", kInh, kInherit, kSysGradientInactiveCaption, kNone},
  {"CheckBox11", K::kCheckBox, nullptr, 608, 656, 65, 17, "Mag_y", kInh, kInherit, kSysHotLight, kNone},
  {"CheckBox12", K::kCheckBox, nullptr, 672, 656, 65, 17, "Mag_z", kInh, kInherit, kWhite, kNone},

  {"StatusBar1", K::kStatusBar, nullptr, 0, 672, 1200, 21, "", kInh, kInherit, kInherit, kNone},
  // Beside the status text: the open log's path, the log and capture choices, replay
  // speed and pause, and the opt-in reconnect (a vanished device is waited for).
  {"Label36",    K::kLabel,    "StatusBar1", 0, 0, 0, 0, "",             kR11, kInherit, kInherit, kAuto},
  {"CheckBox17", K::kCheckBox, "StatusBar1", 0, 0, 0, 0, QT_TRANSLATE_NOOP("kq::layout", "CSV格式"),      kInh, kInherit, kInherit, kAuto},
  {"CheckBox18", K::kCheckBox, "StatusBar1", 0, 0, 0, 0, QT_TRANSLATE_NOOP("kq::layout", "原始数据"),     kInh, kInherit, kInherit, kAuto},
  {"ComboBox8",  K::kComboBox, "StatusBar1", 0, 0, 0, 0, "1×",           kInh, kInherit, kInherit, kFixedList},
  {"CheckBox19", K::kCheckBox, "StatusBar1", 0, 0, 0, 0, QT_TRANSLATE_NOOP("kq::layout", "暂停回放"),     kInh, kInherit, kInherit, kAuto},
  {"CheckBox16", K::kCheckBox, "StatusBar1", 0, 0, 0, 0, QT_TRANSLATE_NOOP("kq::layout", "断线自动重连"), kInh, kInherit, kInherit, kAuto},
  // The language of the window, at the right end.
  {"ComboBox9",  K::kComboBox, "StatusBar1", 0, 0, 0, 0, "",             kInh, kInherit, kInherit, kFixedList},
};

// The first entry matters: Qt makes the first item added to an empty combo box the current one, so
// the box starts at 115200. The box is editable, so a rate missing from the list can still be
// typed, and it is not added to the list.
constexpr const char* kBaudRates[] = {"115200", "9600", "2400", "4800", "19200", "38400", "57600", ""};
// Filling the box leaves "4" current, being first. Another starting value has to be set after
// BuildForm has returned.
constexpr const char* kDataBits[] = {"4", "5", "6", "7", "8"};
// Not marked for translation, unlike the captions: these texts are data and are spelled the same
// in each language.
constexpr const char* kParities[] = {"NO_PARITY", "EVEN_PARITY", "ODD_PARITY", ""};
// The position in the list is not a number of stop bits: TWOSTOPBITS is entry 1 and ONE5STOPBITS
// entry 2.
constexpr const char* kStopBits[] = {"ONESTOPBIT", "TWOSTOPBITS", "ONE5STOPBITS"};
// The list does not limit the model: the box is editable, so a name such as KQ10 can be set as its
// text without being an entry.
constexpr const char* kModels[] = {"KQ620"};
// ComboBox8 is a fixed list, for which the form builder ignores the text in the control's row; it
// shows "1×" because that is the first entry. The last entry is marked for translation, so its
// text depends on the language while its index does not. The mark leaves the string unchanged and
// only lets the translation tools collect it; its context has to be the one the form builder
// passes along, kTextContext.
constexpr const char* kReplaySpeeds[] = {"1×", "4×", QT_TRANSLATE_NOOP("kq::layout", "最快")};
// In the order of Language: Chinese, English.
constexpr const char* kLanguages[] = {QT_TRANSLATE_NOOP("kq::layout", "中文"), "English"};

// Each name must be that of a kComboBox row, since the form builder does not check the lookup
// before adding items. ComboBox1 and ComboBox7 are left out on purpose of their content: the ports
// present and the command presets are not fixed lists and are filled in while the program runs.
constexpr ComboItems kItems[] = {
  {"ComboBox2", kBaudRates}, {"ComboBox3", kDataBits}, {"ComboBox4", kParities},
  {"ComboBox5", kStopBits},  {"ComboBox6", kModels},
  {"ComboBox8", kReplaySpeeds}, {"ComboBox9", kLanguages},
};

// The last number is the starting position and counts only for the scroll bar; a stepper gets just
// its bounds, and the PID cells start from the "0" in their own rows. Stepper n belongs to Edit(n
// + 22): UpDown1 steps Edit23 and UpDown9 steps Edit31. A row naming any other kind of control
// would be passed over silently.
constexpr Range kRanges[] = {
  {"ScrollBar1", -180, 180, 0},
  {"UpDown1", 0, 32767, 0}, {"UpDown2", 0, 32767, 0}, {"UpDown3", 0, 32767, 0},
  {"UpDown4", 0, 32767, 0}, {"UpDown5", 0, 32767, 0}, {"UpDown6", 0, 32767, 0},
  {"UpDown7", 0, 32767, 0}, {"UpDown8", 0, 32767, 0}, {"UpDown9", 0, 32767, 0},
};
// clang-format on

}  // namespace

// The order of the rows is the order of creation, and it carries meaning. A parent comes before
// its children and an edit before its stepper. Later siblings lie over earlier ones, so the viewer
// comes first and the slider and panels above it follow. In the status bar the order runs from
// left to right. Positions are relative to the parent: Edit4 at 64, 16 in GroupBox2 at 855, 11
// lands at 919, 27 on the form.
std::span<const Control> Controls() { return kTable; }
// The order within each list is the order shown to the user, and the first entry becomes the
// starting choice.
std::span<const ComboItems> ComboBoxItems() { return kItems; }
// To be applied after the controls exist. Like the other two, the span covers a constant array
// that lives as long as the program, so callers may keep it.
std::span<const Range> Ranges() { return kRanges; }

}  // namespace kq::layout
