// The message boxes: the program shows real ones, tests record them.
#ifndef KQ_LINK_DIALOGS_H
#define KQ_LINK_DIALOGS_H

#include <QString>

namespace kq {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Box captioned "Notice" for failures of the port itself.
  virtual void Notice(const QString& text) = 0;
  // Modal dialog captioned with the program's title for refusals ("发送数据出错").
  virtual void Message(const QString& text) = 0;
  // Error box for conversion and file errors.
  virtual void Error(const QString& text) = 0;
  // Takes down every box still up (the window is closing).
  virtual void CloseAll() {}
};

}  // namespace kq

#endif  // KQ_LINK_DIALOGS_H
