#ifndef KQ_APP_MESSAGEBOXDIALOGS_H
#define KQ_APP_MESSAGEBOXDIALOGS_H

#include <QWidget>

#include "link/reporter.h"

namespace kq {

// Real message boxes. Notices have no owner and the caption "Notice"; the
// others belong to the main window and carry the program's title.
class MessageBoxDialogs : public Dialogs {
 public:
  explicit MessageBoxDialogs(QWidget* owner) : owner_(owner) {}
  void Notice(const QString& text) override;
  void Message(const QString& text) override;
  void Error(const QString& text) override;

 private:
  QWidget* owner_;
};

}  // namespace kq

#endif  // KQ_APP_MESSAGEBOXDIALOGS_H
