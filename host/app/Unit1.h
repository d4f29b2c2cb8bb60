// The main window "Electronic V3.1" and its handlers. Each handler hands the
// work to the subsystem that owns it; the window only wires widgets to them.
#ifndef KQ_APP_UNIT1_H
#define KQ_APP_UNIT1_H

#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "link/portsettings.h"
#include "link/reporter.h"
#include "link/serialsession.h"

class QComboBox;
class QPushButton;
class QStatusBar;

namespace kq {

// What a test replaces; the program uses the defaults.
struct FormOptions {
  Dialogs* dialogs = nullptr;  // nullptr: real message boxes
  QString settingsPath = PortSettingsFile::DefaultPath();
  std::function<QStringList()> listPorts;  // empty: the machine's ports
};

// Program-wide state, by owner:
//   SerialSession (portOpen, the port)          session_
//   port settings file                          settingsFile_
//   Timer1 (hex log flush), Timer2 (auto send)  Timer1, Timer2
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(FormOptions options = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  template <typename T>
  T* Control(const char* name) const {
    return findChild<T*>(QString::fromLatin1(name));
  }

  SerialSession& session() { return session_; }
  QString statusText() const;

  QTimer Timer1;
  QTimer Timer2;

 public slots:
  void FormCreate();
  void btnOpenComClick();
  void btnCloseComClick();
  void ComboBox6Change();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  class FormReporter;

  void WireHandlers();
  LineSettingsText CurrentLineSettings() const;
  PortSettingsText CurrentSettingsText() const;
  void SavePortSettings();
  void LoadPortSettings();

  std::unique_ptr<Dialogs> ownDialogs_;
  Dialogs& dialogs_;
  std::unique_ptr<Reporter> reporter_;
  PortSettingsFile settingsFile_;
  std::function<QStringList()> listPorts_;
  SerialSession session_;
};

}  // namespace kq

#endif  // KQ_APP_UNIT1_H
