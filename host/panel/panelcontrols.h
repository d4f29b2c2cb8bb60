// The window's widgets the control panel works on, as the window builds them.
#ifndef KQ_PANEL_PANELCONTROLS_H
#define KQ_PANEL_PANELCONTROLS_H

#include <array>

#include "protocol/wire.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kq {

struct PanelControls {
  QComboBox* modelBox = nullptr;        // ComboBox6
  QComboBox* commandLine = nullptr;     // ComboBox7, whose list holds the model's presets
  QPushButton* accGyrButton = nullptr;  // BitBtn2 "加陀校准", the same in every profile
  QPushButton* rangeButton = nullptr;   // BitBtn3 "读取量程"
  QPushButton* magButton = nullptr;     // BitBtn4, captioned per model
  QPushButton* statusButton = nullptr;  // BitBtn5, captioned per model
  QPushButton* helpButton = nullptr;    // BitBtn6, captioned per model
  // Edit23..Edit31 in wire order: roll P I D, pitch P I D, yaw P I D.
  std::array<QLineEdit*, wire::kPidGainCount> pidCells{};
};

}  // namespace kq

#endif  // KQ_PANEL_PANELCONTROLS_H
