// Puts a model's profile on the window's widgets: captions and enabled states
// of the command buttons, the help button's caption, the command presets.
#ifndef KQ_PANEL_MODELPANEL_H
#define KQ_PANEL_MODELPANEL_H

#include "protocol/modulemodel.h"

class QComboBox;
class QWidget;

namespace kq {

// The model named by the model box ComboBox6, read afresh at each call.
ModuleModel CurrentModuleModel(const QWidget* form);
// The same from the box itself, for callers that keep it at hand.
ModuleModel ModuleModelOf(const QComboBox* modelBox);

// Applies the row of the model box text; a text that names no model changes nothing.
void ApplyModelProfile(QWidget* form);

}  // namespace kq

#endif  // KQ_PANEL_MODELPANEL_H
