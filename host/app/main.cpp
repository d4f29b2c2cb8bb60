#include <QApplication>

#include "app/Unit1.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Electronic V3.1"));
  kq::TForm1 form1;
  form1.panel().help.CreateStartupWindows();  // Form3, Form4, hidden
  form1.show();
  const int rc = app.exec();
  form1.session().Abandon();
  return rc;
}
