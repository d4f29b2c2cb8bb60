#include "panel/modelpanel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>

#include "protocol/hextext.h"
#include "protocol/modelprofile.h"
#include "view/uitext.h"

namespace kq {
namespace {

QString Text(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// What a command button does, by the caption it shows; the bytes it sends for the model
// follow the text.
constexpr struct {
  const char* caption;
  const char* tip;
} kCommandTips[] = {
    {"加陀校准",
     QT_TRANSLATE_NOOP("kq::ModelProfile",
                       "加速度计和陀螺仪校准：模块水平静止放置，点击后等待角度稳定。发送：")},
    {"YAW清零", QT_TRANSLATE_NOOP("kq::ModelProfile", "把当前航向角Yaw清零。发送：")},
    {"磁场校准", QT_TRANSLATE_NOOP("kq::ModelProfile", "磁场校准。发送：")},
    {"读取量程",
     QT_TRANSLATE_NOOP("kq::ModelProfile", "读取模块的量程，显示在'数据'一栏的量程框中。发送：")},
    {"结束输出", QT_TRANSLATE_NOOP("kq::ModelProfile", "模块停止输出数据。发送：")},
    {"精度、频率",
     QT_TRANSLATE_NOOP("kq::ModelProfile", "读取校准精度和输出频率，显示在AUR框中。发送：")},
};
constexpr const char* kNoCommand =
    QT_TRANSLATE_NOOP("kq::ModelProfile", "所选型号没有这个命令，按钮不发送数据。");

void ShowCommandTip(QPushButton* button, CommandButton which, ModuleModel model) {
  if (!button) return;
  const QByteArray caption = SourceText(button);
  const char* tip = nullptr;
  for (const auto& row : kCommandTips) {
    if (caption == row.caption) tip = row.tip;
  }
  const std::string hex = ButtonCommandText(which, model);
  if (!tip || hex.empty()) {
    ShowTip(button, kProfileTextContext, kNoCommand);
    return;
  }
  const std::vector<uint8_t> bytes = ParseHexText(hex);
  ShowTip(button, kProfileTextContext, tip, QStringLiteral(" ") + Text(FormatHexBytes(bytes)));
}

}  // namespace

ModuleModel ModuleModelOf(const QComboBox* modelBox) {
  return ModuleModelFromText(modelBox->currentText().toStdString());
}

void ApplyModelProfile(const PanelControls& c) {
  const ModelProfile* p = FindModelProfile(c.modelBox->currentText().toStdString());
  if (!p) return;
  c.rangeButton->setEnabled(p->bitBtn3Enabled);
  ShowText(c.magButton, kProfileTextContext, p->bitBtn4Caption.data());
  c.statusButton->setEnabled(p->bitBtn5Enabled);
  if (p->setsBitBtn5Caption)
    ShowText(c.statusButton, kProfileTextContext, p->bitBtn5Caption.data());
  ShowText(c.helpButton, kProfileTextContext, p->bitBtn6Caption.data());
  const struct {
    QPushButton* button;
    CommandButton which;
  } buttons[] = {{c.accGyrButton, CommandButton::kBitBtn2},
                 {c.rangeButton, CommandButton::kBitBtn3},
                 {c.magButton, CommandButton::kBitBtn4},
                 {c.statusButton, CommandButton::kBitBtn5}};
  for (const auto& b : buttons) ShowCommandTip(b.button, b.which, p->model);

  // Only the list changes; the command line keeps what it shows.
  QComboBox* commands = c.commandLine;
  const QString line = commands->currentText();
  const QSignalBlocker quiet(commands);
  commands->clear();
  for (std::string_view preset : p->commandPresets) commands->addItem(Text(preset));
  commands->setCurrentIndex(-1);
  commands->setEditText(line);
}

}  // namespace kq
