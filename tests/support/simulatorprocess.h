// kq-sim started for a window test: its device path read from its first line,
// terminated (and waited for) when the test ends.
#ifndef KQ_TESTS_SIMULATORPROCESS_H
#define KQ_TESTS_SIMULATORPROCESS_H

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kq::test {

class SimulatorProcess {
 public:
  ~SimulatorProcess() {
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      process_.waitForFinished(5000);
    }
  }

  // Starts `program` with `args`; the device it serves, or empty (and a test failure).
  QString Start(const QString& program, const QStringList& args) {
    process_.start(program, args);
    if (!process_.waitForStarted()) {
      ADD_FAILURE() << "kq-sim did not start";
      return {};
    }
    QElapsedTimer waited;
    waited.start();
    while (!process_.canReadLine() && waited.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      process_.waitForReadyRead(5);
    }
    const QString device = QString::fromLocal8Bit(process_.readLine()).trimmed();
    if (device.isEmpty()) ADD_FAILURE() << "kq-sim gave no device";
    return device;
  }

 private:
  QProcess process_;
};

}  // namespace kq::test

#endif  // KQ_TESTS_SIMULATORPROCESS_H
