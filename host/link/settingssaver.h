// Writes the settings file away from the window's thread. A save replaces the file and syncs
// it to disk, which can take hundreds of milliseconds while other programs write; a choice the
// user clicks is saved without the click waiting for that. Saves run one at a time, in the
// order asked for; a failed one is reported on the thread that owns the saver.
#ifndef KQ_LINK_SETTINGSSAVER_H
#define KQ_LINK_SETTINGSSAVER_H

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <optional>

namespace kq {

class SettingsSaver : public QObject {
  Q_OBJECT

 public:
  // One save: empty when it worked, else the message for the user.
  using Write = std::function<std::optional<QString>()>;

  explicit SettingsSaver(QObject* parent = nullptr);
  // Waits for the saves asked for: none is lost at the end of the program.
  ~SettingsSaver() override;

  void Save(Write write);
  // Waits for the saves asked for so far.
  void Wait();

 signals:
  void failed(const QString& message);

 private:
  QThreadPool pool_;
};

}  // namespace kq

#endif  // KQ_LINK_SETTINGSSAVER_H
