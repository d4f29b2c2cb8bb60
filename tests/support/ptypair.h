// A pseudo-terminal pair standing in for the module: the program opens the
// slave path like any serial device, the test reads and writes the master.
#ifndef KQ_TESTS_PTYPAIR_H
#define KQ_TESTS_PTYPAIR_H

#include <termios.h>

#include <QByteArray>
#include <QString>
#include <chrono>

namespace kq::test {

class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0; }
  const QString& slavePath() const { return slavePath_; }
  int master() const { return master_; }

  // Line settings the slave's opener applied (the master reports the slave's).
  termios SlaveSettings() const;

  void Write(const QByteArray& bytes) const;
  // Reads what the program sent, waiting up to `timeout` for `count` bytes,
  // while the Qt event loop keeps running.
  QByteArray Read(int count, std::chrono::milliseconds timeout = std::chrono::seconds(3)) const;
  // Drops the master end, as when a USB adapter is pulled.
  void CloseMaster();

 private:
  int master_ = -1;
  int slaveKeep_ = -1;  // keeps the slave side alive between opens
  QString slavePath_;
};

}  // namespace kq::test

#endif  // KQ_TESTS_PTYPAIR_H
