/*
 * Gives widgets their hover texts from one constant table. A row stands for a single widget or for
 * a numbered run of them; ShowTooltips expands it into object names, searches the form for each
 * and hands the text to ShowTip with its translation context. Nothing is kept between calls, and
 * the link to a widget is its object name alone, so the form's widgets must exist and be named
 * before the call.
 */
#include "app/tooltips.h"

#include <QByteArray>
#include <QWidget>
#include <QtGlobal>

#include "view/uitext.h"

namespace kq {
namespace {

// Must equal the context written in each QT_TRANSLATE_NOOP below. The macro needs literals there
// for the extraction tool, so the string is repeated; a row under another context would be looked
// up in the wrong place.
constexpr char kContext[] = "kq::tooltips";

// A control, or the family prefix + first..last (Edit1..Edit3).
struct Tip {
  const char* name;
  // A family has to start at 1 or higher, since a first of 0 means that no number is appended.
  // Both ends are included: {"Edit", 32, 40} covers Edit32 to Edit40, nine widgets.
  int first, last;  // 0, 0: `name` is the whole name
  // The source text is also the key of its translation, so rewording it here calls for the same
  // change in the translation files.
  const char* tip;
};

// clang-format off
constexpr Tip kTips[] = {
  {"ScrollBar1", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "改变3D方块的初始方向（航向偏移，-180到180度）")},
  {"CheckBox15", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "显示Roll、Pitch、Yaw的最大值、最小值、差值和上传频率")},
  {"Edit", 32, 40, QT_TRANSLATE_NOOP("kq::tooltips", "从打开串口起的最大值、最小值及差值")},
  {"Edit41", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "大概的上传频率（每秒帧数）")},
  {"Edit", 23, 31, QT_TRANSLATE_NOOP("kq::tooltips", "PID参数：0到65535的整数；'写'时发送")},
  {"UpDown", 1, 9, QT_TRANSLATE_NOOP("kq::tooltips", "每次加减1（0到32767）")},
  {"Button1", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "读取模块的PID参数。发送：A5 02")},
  {"Button2", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "把九个PID参数写入模块。发送：A5 A5 01 12、九个参数和校验和")},
  {"Memo2", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "收到的数据（16进制），勾选'显示'时更新")},
  {"ComboBox7", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "要发送的16进制命令：输入或从列表中选择")},
  {"Edit", 1, 3, QT_TRANSLATE_NOOP("kq::tooltips", "欧拉角（度）")},
  {"Edit", 15, 18, QT_TRANSLATE_NOOP("kq::tooltips", "四元数")},
  {"Edit13", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "收到的字节数")},
  {"CheckBox13", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "在接收框中显示收到的数据")},
  {"CheckBox14", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "按T的间隔（毫秒）重复发送命令框中的命令")},
  {"btnSendData", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "发送命令框中的16进制数据")},
  {"Memo3", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "自动发送的间隔，单位毫秒")},
  {"Edit14", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "发送的字节数")},
  {"Edit", 4, 12, QT_TRANSLATE_NOOP("kq::tooltips", "加速度计、陀螺仪、磁力计的原始数据")},
  {"Edit", 19, 21, QT_TRANSLATE_NOOP("kq::tooltips", "ACC、GYR、MAG的±量程（点击'读取量程'后显示）")},
  {"Edit22", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "AUR：ACC、GYR、MAG的校准精度（3最好，0最差）和输出频率")},
  {"ComboBox1", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "串口设备，或要回放的.kqcap文件的路径")},
  {"ComboBox2", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "波特率")},
  {"ComboBox3", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "数据位")},
  {"ComboBox4", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "校验")},
  {"ComboBox5", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "停止位")},
  {"ComboBox6", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "模块型号：KQ10、KQ620或KQ630（可直接输入）")},
  {"btnOpenCom", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "用上面的设置打开串口，或回放.kqcap文件")},
  {"btnCloseCom", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "关闭串口")},
  {"BitBtn7", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "开始或结束把数据保存到文件")},
  {"BitBtn1", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "在浏览器中打开KQ官网")},
  {"BitBtn9", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "磁场覆盖：转动模块时看磁场数据覆盖了多少")},
  {"BitBtn6", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "打开所选型号的帮助窗口")},
  {"BitBtn8", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "清除接收显示和收发计数")},
  {"CheckBox", 1, 12, QT_TRANSLATE_NOOP("kq::tooltips", "在波形图中显示这条曲线（一次最多一组三条）")},
  {"CheckBox17", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "保存为CSV文件而不是TXT文件")},
  {"CheckBox18", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "同时把收到的字节保存为.kqcap文件，用于回放")},
  {"ComboBox8", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "回放速度")},
  {"CheckBox19", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "暂停回放")},
  {"CheckBox16", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "设备断开时每0.5秒重新连接同一端口")},
  {"ComboBox9", 0, 0, QT_TRANSLATE_NOOP("kq::tooltips", "界面语言（保存在设置文件中）")},
};
// clang-format on

}  // namespace

// Rows are applied in table order, so a widget named by two rows would be handed to ShowTip twice,
// the later row last.
void ShowTooltips(QWidget& form) {
  for (const Tip& t : kTips) {
    // A whole-name row has 0 for both ends and so passes exactly once, with i unused in the name.
    for (int i = t.first; i <= t.last; ++i) {
      const QByteArray name = t.first == 0 ? QByteArray(t.name) : t.name + QByteArray::number(i);
      // The search goes through all levels below the form, so widgets inside panels and group
      // boxes are found too. A name without a widget is skipped silently: a renamed control loses
      // its tip with no error.
      if (auto* w = form.findChild<QWidget*>(QString::fromLatin1(name)))
        ShowTip(w, kContext, t.tip);
    }
  }
}

}  // namespace kq
