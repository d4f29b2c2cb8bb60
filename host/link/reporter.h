// How the link layer tells the user what happened: a status line of its own, and the
// message boxes, which it passes on to the Dialogs it was given.
#ifndef KQ_LINK_REPORTER_H
#define KQ_LINK_REPORTER_H

#include <QString>

#include "link/dialogs.h"

namespace kq {

class Reporter {
 public:
  explicit Reporter(Dialogs& dialogs) : dialogs_(dialogs) {}
  virtual ~Reporter() = default;
  Reporter(const Reporter&) = delete;
  Reporter& operator=(const Reporter&) = delete;

  virtual void SetStatus(const QString& text) = 0;

  Dialogs& dialogs() const { return dialogs_; }
  void Notice(const QString& text) const { dialogs_.Notice(text); }
  void Message(const QString& text) const { dialogs_.Message(text); }
  void Error(const QString& text) const { dialogs_.Error(text); }

 private:
  Dialogs& dialogs_;
};

}  // namespace kq

#endif  // KQ_LINK_REPORTER_H
