/*
 * The model box text is the only model state used here: both functions parse it when called, so no
 * stored choice can fall out of step.
 */
#include "panel/modelpanel.h"

#include <QComboBox>
#include <QPushButton>

#include "protocol/modelprofile.h"

namespace kq {
namespace {

QString Text(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

ModuleModel ModuleModelOf(const QComboBox* modelBox) {
  return ModuleModelFromText(modelBox->currentText().toStdString());
}

void ApplyModelProfile(const PanelControls& c) {
  const ModelProfile* p = FindModelProfile(c.modelBox->currentText().toStdString());
  if (!p) return;
  c.rangeButton->setEnabled(p->bitBtn3Enabled);
  c.magButton->setText(Text(p->bitBtn4Caption));
  c.statusButton->setEnabled(p->bitBtn5Enabled);
  // Without the flag the button keeps the caption it had, even one set for another model.
  if (p->setsBitBtn5Caption) c.statusButton->setText(Text(p->bitBtn5Caption));
  c.helpButton->setText(Text(p->bitBtn6Caption));

  // Only the list changes; the command line keeps what it shows.
  QComboBox* commands = c.commandLine;
  // Saved before clear(), which empties the edit text too.
  const QString line = commands->currentText();
  const QSignalBlocker quiet(commands);
  commands->clear();
  for (std::string_view preset : p->commandPresets) commands->addItem(Text(preset));
  // Adding to an empty box selects its first entry; deselecting blanks the text, so the saved line
  // goes back last.
  commands->setCurrentIndex(-1);
  commands->setEditText(line);
}

}  // namespace kq
