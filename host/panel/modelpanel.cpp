#include "panel/modelpanel.h"

#include <QComboBox>
#include <QPushButton>
#include <QWidget>

#include "protocol/modelprofile.h"

namespace kq {
namespace {

QString Text(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

template <typename T>
T* Find(const QWidget* form, const char* name) {
  return form->findChild<T*>(QString::fromLatin1(name));
}

}  // namespace

ModuleModel CurrentModuleModel(const QWidget* form) {
  return ModuleModelOf(Find<QComboBox>(form, "ComboBox6"));
}

ModuleModel ModuleModelOf(const QComboBox* modelBox) {
  return ModuleModelFromText(modelBox->currentText().toStdString());
}

void ApplyModelProfile(QWidget* form) {
  const ModelProfile* p =
      FindModelProfile(Find<QComboBox>(form, "ComboBox6")->currentText().toStdString());
  if (!p) return;
  Find<QPushButton>(form, "BitBtn3")->setEnabled(p->bitBtn3Enabled);
  Find<QPushButton>(form, "BitBtn4")->setText(Text(p->bitBtn4Caption));
  auto* btn5 = Find<QPushButton>(form, "BitBtn5");
  btn5->setEnabled(p->bitBtn5Enabled);
  if (p->setsBitBtn5Caption) btn5->setText(Text(p->bitBtn5Caption));
  Find<QPushButton>(form, "BitBtn6")->setText(Text(p->bitBtn6Caption));

  // Only the list changes; the command line keeps what it shows.
  auto* commands = Find<QComboBox>(form, "ComboBox7");
  const QString line = commands->currentText();
  const QSignalBlocker quiet(commands);
  commands->clear();
  for (std::string_view preset : p->commandPresets) commands->addItem(Text(preset));
  commands->setCurrentIndex(-1);
  commands->setEditText(line);
}

}  // namespace kq
