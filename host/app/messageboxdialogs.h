#ifndef KQ_APP_MESSAGEBOXDIALOGS_H
#define KQ_APP_MESSAGEBOXDIALOGS_H

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "link/dialogs.h"

namespace kq {

// Real message boxes. Notices have no owner and the caption "Notice"; the
// others belong to the main window and carry the program's title. Each box is
// modal for the user but returns at once: no event loop of its own runs, so
// the port keeps being drained and the window keeps drawing while it is up.
class MessageBoxDialogs : public Dialogs {
 public:
  explicit MessageBoxDialogs(QWidget* owner) : owner_(owner) {}
  ~MessageBoxDialogs() override { CloseAll(); }
  void Notice(const QString& text) override;
  void Message(const QString& text) override;
  void Error(const QString& text) override;
  void CloseAll() override;

 private:
  void Show(QMessageBox::Icon icon, QWidget* owner, const QString& caption, const QString& text);

  QWidget* owner_;
  QList<QPointer<QMessageBox>> open_;
};

}  // namespace kq

#endif  // KQ_APP_MESSAGEBOXDIALOGS_H
