// The main window's controls as typed pointers, filled once by BuildForm, the
// way a generated form class holds its widgets. Object names stay the layout's.
#ifndef KQ_APP_FORMUI_H
#define KQ_APP_FORMUI_H

#include <array>

#include "panel/panelcontrols.h"
#include "view/readoutpanel.h"

class QCheckBox;
class QComboBox;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QStatusBar;

namespace kq {

class AttitudeView;
class DropDownBox;

struct FormUi {
  ReadoutControls readout;
  PanelControls panel;

  // Settings group: port, baud rate, data bits, parity, stop bits; the model
  // box is panel.modelBox.
  DropDownBox* ComboBox1 = nullptr;
  std::array<QComboBox*, 4> lineBoxes{};  // ComboBox2..ComboBox5
  QPushButton* btnOpenCom = nullptr;
  QPushButton* btnCloseCom = nullptr;
  QPushButton* BitBtn1 = nullptr;   // shop page
  QPushButton* BitBtn7 = nullptr;   // "TXT保存"
  QPushButton* BitBtn8 = nullptr;   // "清除"
  QCheckBox* CheckBox16 = nullptr;  // reconnect on loss
  QLabel* Label36 = nullptr;        // the open log's path
  QCheckBox* CheckBox17 = nullptr;  // log as CSV
  QCheckBox* CheckBox18 = nullptr;  // capture the raw bytes beside the log
  QComboBox* ComboBox8 = nullptr;   // replay speed
  QCheckBox* CheckBox19 = nullptr;  // replay paused
  QComboBox* ComboBox9 = nullptr;   // the window's language, in the order of Language

  // Command line and command buttons.
  QPushButton* btnSendData = nullptr;
  QCheckBox* CheckBox14 = nullptr;  // "自动"
  QPlainTextEdit* Memo3 = nullptr;  // its period
  QLineEdit* Edit14 = nullptr;      // sent-byte count
  QPushButton* BitBtn2 = nullptr;   // acc/gyro calibration; BitBtn3..6 are in panel
  QPushButton* BitBtn9 = nullptr;   // opens the magnetometer coverage view
  QPushButton* Button1 = nullptr;   // PID "读"
  QPushButton* Button2 = nullptr;   // PID "写"

  AttitudeView* GLSceneViewer1 = nullptr;
  QScrollBar* ScrollBar1 = nullptr;
  QCustomPlot* RPY = nullptr;
  std::array<QCheckBox*, 12> seriesBoxes{};  // CheckBox1..CheckBox12
  QStatusBar* StatusBar1 = nullptr;
};

}  // namespace kq

#endif  // KQ_APP_FORMUI_H
