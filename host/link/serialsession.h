// The one serial session of the program: opening the chosen port with the
// chosen line settings, closing it, ending it after an I/O failure, and (when
// the user asks for it) getting a vanished device back.
#ifndef KQ_LINK_SERIALSESSION_H
#define KQ_LINK_SERIALSESSION_H

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>
#include <optional>

#include "link/activesource.h"
#include "link/capturesource.h"
#include "link/mqttsource.h"
#include "link/serialsource.h"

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
// What the port is given for the boxes' texts; none when the port must refuse
// them (a word length no UART has, a rate of 0, no parity or stop-bit entry).
std::optional<LineSettings> LineSettingsFor(const LineSettingsText& text, int baud, int dataBits);

// Whether this process may read and write the device, as the system decides
// it (not the lock another program holds).
enum class DeviceAccess { kAllowed, kDenied, kMissing };
DeviceAccess AccessOf(const QString& path);
// The group that owns the device, when the system says; empty otherwise.
QString DeviceGroup(const QString& path);

// The second line of "串口打开失败!": the system's reason, and what to do
// when the user lacks the right to the device.
QString OpenFailureReason(QSerialPort::SerialPortError error, const QString& systemText,
                          const QString& path, DeviceAccess access, const QString& group);

class SerialSession : public QObject {
  Q_OBJECT

 public:
  // Pause between two attempts to get a vanished device back.
  static constexpr int kReconnectIntervalMs = 500;

  explicit SerialSession(Reporter& reporter, QObject* parent = nullptr);
  ~SerialSession() override;

  // Runs the whole open with its status texts and messages; true when the
  // port is open and receiving.
  bool Open(const LineSettingsText& settings);
  // False (with "未打开串口") when no session was running; also stops a reconnect.
  bool Close();
  // Ends the session after a failed read or write; the caller has reported it.
  void Abandon();
  // The device failed under us. With reconnect on, no box: the session waits
  // for the same path to come back; otherwise it ends with "ReadFile Error!".
  void DeviceLost();

  void SetAutoReconnect(bool on) { autoReconnect_ = on; }

  // A port text that names a capture file replays it instead of opening a port.
  bool replaying() const { return portOpen_ && active_.target() == &capture_; }
  // Replay speed against the recorded pace (CaptureSource::kFlatOut: as fast as
  // possible) and pause; kept for the next replay too.
  void SetReplaySpeed(double speed);
  // While replaying, the status says whether it plays or is paused.
  void SetReplayPaused(bool paused);
  // Where the replayed block last read stands in its recording; none on a live line.
  std::optional<RecordedTime> recordedTime() const {
    if (!replaying()) return std::nullopt;
    return capture_.recordedTime();
  }
  bool autoReconnect() const { return autoReconnect_; }
  // A port text mqtt://HOST:PORT/PREFIX (or mqtts://) takes a remote module's stream.
  bool remote() const { return portOpen_ && active_.target() == &remote_; }
  MqttSource::Figures remoteFigures() const { return remote_.figures(); }
  // The broker login of the next remote source; the environment's by default.
  void SetRemoteLogin(RemoteLogin login) { remoteLogin_ = std::move(login); }
  // The status bar's text for a remote source.
  static QString RemoteStatusText(const QString& address, const MqttSource::Figures& f);

  bool portOpen() const { return portOpen_; }
  // Open, or waiting for the device to come back.
  bool active() const { return portOpen_ || reconnecting(); }
  bool reconnecting() const { return retry_.isActive(); }
  // Where the session's bytes come from and its commands go: one object for
  // the session's whole life, whatever source is behind it.
  ByteSource& source() { return active_; }
  const QString& portName() const { return settings_.port; }
  // The line settings of the running session, as the boxes gave them.
  const LineSettingsText& settings() const { return settings_; }

 signals:
  // The session ended (close, failure or Abandon()): nothing is live any more.
  void ended();
  // The device vanished and the session is retrying; then it is back.
  void linkLost();
  void linkRestored();
  // The remote source's figures changed: broker connection, module status, a gap.
  void remoteChanged();

 private:
  bool OpenDevice();
  bool OpenCapture(const LineSettingsText& settings);
  void ShowReplayStatus();
  bool OpenRemote(const LineSettingsText& settings);
  void RemoteChanged();
  void ReplayFinished();
  void ReplayFailed(const QString& message);
  void Retry();
  void Release();
  void End();

  Reporter& reporter_;
  SerialSource serial_;
  CaptureSource capture_;
  MqttSource remote_;
  RemoteLogin remoteLogin_ = RemoteLoginFromEnvironment();
  ActiveSource active_;
  double replaySpeed_ = 1;
  bool replayPaused_ = false;
  QTimer retry_;
  LineSettingsText settings_;
  LineSettings line_;
  bool portOpen_ = false;
  bool autoReconnect_ = false;
};

}  // namespace kq

#endif  // KQ_LINK_SERIALSESSION_H
