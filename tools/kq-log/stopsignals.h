// SIGINT, SIGTERM and SIGHUP as an event of the event loop: the handler only writes the signal's
// number into a pipe; all the work of stopping happens when the loop reads it.
#ifndef KQ_TOOLS_KQLOG_STOPSIGNALS_H
#define KQ_TOOLS_KQLOG_STOPSIGNALS_H

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <memory>

namespace kq::log {

class StopSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; one instance per process.
  explicit StopSignals(QObject* parent = nullptr);
  ~StopSignals() override;

  // False when the pipe or a handler could not be set up (the signals then end the
  // process the default way).
  bool ok() const { return notifier_ != nullptr; }
  // "SIGINT", "SIGTERM" or "SIGHUP", for the summary.
  static QString NameOf(int signal);

 signals:
  void received(int signal);

 private:
  void Drain();

  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace kq::log

#endif  // KQ_TOOLS_KQLOG_STOPSIGNALS_H
