// Renders the main window to a PNG without a display, for documentation and
// reviews: kq-screenshot FILE.png [PORT [SECONDS [LOGFOLDER]]]. With a port it
// opens it (a capture file replays), ticks the Euler boxes and lets data flow
// for a while before the picture; with a folder it logs CSV and captures there.
// KQ_LANG=en (or zh_CN) picks the window's language.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "app/Unit1.h"
#include "app/dropdownbox.h"

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: kq-screenshot FILE.png [PORT [SECONDS [LOGFOLDER]]]\n");
    return 2;
  }
  QTemporaryDir settings;  // leave the user's settings file alone
  kq::FormOptions options;
  options.settingsPath = settings.filePath(QStringLiteral("Basic_Set_620.ini"));
  if (argc >= 5) options.logFolder = QString::fromLocal8Bit(argv[4]);
  options.language = kq::LanguageFromSetting(qEnvironmentVariable("KQ_LANG"));
  kq::TForm1 form(options);
  form.show();
  int waitMs = 300;
  if (argc >= 3) {
    const kq::FormUi& ui = form.ui();
    if (argc >= 5) {
      ui.CheckBox17->setChecked(true);
      ui.CheckBox18->setChecked(true);
      form.BitBtn7Click();
    }
    ui.ComboBox1->setEditText(QString::fromLocal8Bit(argv[2]));
    form.btnOpenComClick();
    for (QCheckBox* box : {ui.seriesBoxes[0], ui.seriesBoxes[1], ui.seriesBoxes[2],
                           ui.readout.showHex, ui.readout.showStats})
      box->setChecked(true);
    waitMs = argc >= 4 ? static_cast<int>(std::atof(argv[3]) * 1000) : 3000;
  }
  QTimer::singleShot(waitMs, [&] {
    const bool ok = form.grab().save(QString::fromLocal8Bit(argv[1]));
    app.exit(ok ? 0 : 1);
  });
  return app.exec();
}
