// Puts a model's profile on the window's widgets: captions and enabled states
// of the command buttons, the help button's caption, the command presets.
#ifndef KQ_PANEL_MODELPANEL_H
#define KQ_PANEL_MODELPANEL_H

#include "panel/panelcontrols.h"
#include "protocol/modulemodel.h"

class QComboBox;

namespace kq {

// The model named by the model box, read afresh at each call.
ModuleModel ModuleModelOf(const QComboBox* modelBox);

// Applies the row of the model box text; a text that names no model changes nothing.
void ApplyModelProfile(const PanelControls& controls);

}  // namespace kq

#endif  // KQ_PANEL_MODELPANEL_H
