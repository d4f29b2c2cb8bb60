// The one serial session of the program: opening the chosen port with the
// chosen line settings, closing it, and ending it after an I/O failure.
#ifndef KQ_LINK_SERIALSESSION_H
#define KQ_LINK_SERIALSESSION_H

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <optional>

namespace kq {

class Reporter;

// The settings boxes at the moment of the open: texts, and the selected
// entries of the parity and stop-bit boxes (-1 when none is selected).
struct LineSettingsText {
  QString port;
  QString baudRate;
  QString dataBits;
  int parityIndex = 0;
  int stopBitsIndex = 0;
};

// Driver values of the parity and stop-bit entries; none for no entry.
std::optional<QSerialPort::Parity> ParityForEntry(int entry);
std::optional<QSerialPort::StopBits> StopBitsForEntry(int entry);

class SerialSession : public QObject {
  Q_OBJECT

 public:
  explicit SerialSession(Reporter& reporter, QObject* parent = nullptr);
  ~SerialSession() override;

  // Runs the whole open with its status texts and messages; true when the
  // port is open and receiving.
  bool Open(const LineSettingsText& settings);
  // False (with "未打开串口") when no port was open.
  bool Close();
  // Ends the session after a failed read or write; the caller has reported it.
  void Abandon();

  bool portOpen() const { return portOpen_; }
  QSerialPort& port() { return port_; }

 signals:
  void dataArrived();
  // The device failed under us (for example an adapter was pulled).
  void portFailed();
  // Abandon() ended the session.
  void abandoned();

 private:
  bool Configure(const LineSettingsText& settings, int baud, int dataBits);
  void Release();

  Reporter& reporter_;
  QSerialPort port_;
  bool portOpen_ = false;
};

}  // namespace kq

#endif  // KQ_LINK_SERIALSESSION_H
