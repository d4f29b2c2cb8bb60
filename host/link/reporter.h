// How the link layer tells the user what happened. The program shows these in
// the status bar and in message boxes; tests record them.
#ifndef KQ_LINK_REPORTER_H
#define KQ_LINK_REPORTER_H

#include <QString>

namespace kq {

class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void SetStatus(const QString& text) = 0;
  // Box captioned "Notice" for failures of the port itself.
  virtual void Notice(const QString& text) = 0;
  // Modal dialog captioned with the program's title for refusals ("发送数据出错").
  virtual void Message(const QString& text) = 0;
  // Error box for conversion and file errors.
  virtual void Error(const QString& text) = 0;
};

// The message boxes themselves; the program shows real ones, tests record them.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void Notice(const QString& text) = 0;
  virtual void Message(const QString& text) = 0;
  virtual void Error(const QString& text) = 0;
  // Takes down every box still up (the window is closing).
  virtual void CloseAll() {}
};

}  // namespace kq

#endif  // KQ_LINK_REPORTER_H
