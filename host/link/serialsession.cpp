/*
 * Runs a session over one of three sources: a serial port, a replayed capture file or a remote
 * stream. Open() parses the texts, picks the source by what the port text names and points active_
 * at it, so users of source() keep the same object throughout. The state is portOpen_ plus the
 * retry_ timer: open, waiting to reconnect, or idle. Release() goes back to idle silently, while
 * End() adds the status text and ended(). Signals from the sources land in handlers that first
 * check that a session of their kind is running.
 */
#include "link/serialsession.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <array>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "link/portsettings.h"
#include "link/reporter.h"

namespace kq {
namespace {

// Entries of the parity and stop-bit boxes, in list order.
constexpr std::array kParityByEntry = {QSerialPort::NoParity, QSerialPort::EvenParity,
                                       QSerialPort::OddParity, QSerialPort::MarkParity};
// The order is that of the box, so entry 1 is two stop bits and entry 2 one and a half.
constexpr std::array kStopBitsByEntry = {QSerialPort::OneStop, QSerialPort::TwoStop,
                                         QSerialPort::OneAndHalfStop};

template <typename Table>
std::optional<typename Table::value_type> Pick(const Table& table, int index) {
  // The test is made on the signed index: -1, nothing selected, would become a huge position once
  // cast to size_t.
  if (index < 0 || index >= static_cast<int>(table.size())) return std::nullopt;
  return table[static_cast<size_t>(index)];
}

QString Receiving() { return QCoreApplication::translate("kq::SerialSession", "正在接收数据..."); }
QString Closed() { return QCoreApplication::translate("kq::SerialSession", "串口已经关闭"); }

}  // namespace

std::optional<QSerialPort::Parity> ParityForEntry(int entry) { return Pick(kParityByEntry, entry); }

std::optional<QSerialPort::StopBits> StopBitsForEntry(int entry) {
  return Pick(kStopBitsByEntry, entry);
}

DeviceAccess AccessOf(const QString& path) {
#ifdef Q_OS_UNIX
  const QByteArray native = QFile::encodeName(path);
  // access() judges by the real user and group of the process, and the device is not opened for
  // the question.
  if (::access(native.constData(), R_OK | W_OK) == 0) return DeviceAccess::kAllowed;
  if (errno == EACCES || errno == EPERM) return DeviceAccess::kDenied;
  if (errno == ENOENT || errno == ENOTDIR) return DeviceAccess::kMissing;
  // Other errors say nothing about rights or existence, so they must not lead the user to the
  // advice about groups.
  return DeviceAccess::kAllowed;
#else
  // Only existence is asked here, so kDenied does not occur on these systems.
  return QFileInfo::exists(path) ? DeviceAccess::kAllowed : DeviceAccess::kMissing;
#endif
}

QString DeviceGroup(const QString& path) {
#ifdef Q_OS_UNIX
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
  // getgrgid() returns storage that a later call may overwrite, so the name is copied at once; a
  // group id without an entry gives null and ends in the empty result.
  if (const group* g = ::getgrgid(st.st_gid)) return QString::fromLocal8Bit(g->gr_name);
#else
  Q_UNUSED(path);
#endif
  return {};
}

QString OpenFailureReason(QSerialPort::SerialPortError error, const QString& systemText,
                          const QString& path, DeviceAccess access, const QString& group) {
  // Open() does not try the port for a blank path, so systemText would not describe this attempt.
  if (path.trimmed().isEmpty())
    return QCoreApplication::translate("kq::SerialSession", "没有填写端口号");
  QString reason = path + QStringLiteral(": ") + systemText;
  // Denied access is tested before the port's own error: missing rights also show up as
  // PermissionError, and blaming another program would mislead.
  if (access == DeviceAccess::kDenied) {
    const QString owner = group.isEmpty() ? QStringLiteral("dialout") : group;
    reason += QCoreApplication::translate("kq::SerialSession",
                                          "\n当前用户无权读写该设备：请把用户加入拥有它的组 %1"
                                          "（例如 dialout），重新登录后再试")
                  .arg(owner);
  } else if (error == QSerialPort::PermissionError) {
    // The right is there, so the device is held: by another program or its lock file.
    reason += QCoreApplication::translate("kq::SerialSession", "\n该设备可能正被其他程序占用");
  }
  return reason;
}

std::optional<LineSettings> LineSettingsFor(const LineSettingsText& text, int baud, int dataBits) {
  // Only the four word lengths a UART has; anything else would be changed silently.
  const int bits = dataBits & 0xFF;
  if (bits < 5 || bits > 8 || baud <= 0) return std::nullopt;
  const auto parity = ParityForEntry(text.parityIndex);
  const auto stop = StopBitsForEntry(text.stopBitsIndex);
  // An index outside its table, such as -1 for no selection, ends here.
  if (!parity || !stop) return std::nullopt;
#ifndef Q_OS_WIN
  // termios has no 1.5 stop bits; the port would quietly send one.
  if (*stop == QSerialPort::OneAndHalfStop) return std::nullopt;
#endif
  // For example, baud 9600, data bits 8, parity entry 1 and stop entry 0 give 9600, 8, EvenParity,
  // OneStop.
  return LineSettings{baud, bits, *parity, *stop};
}

SerialSession::SerialSession(Reporter& reporter, QObject* parent)
    : QObject(parent), reporter_(reporter) {
  // The timer repeats, so Retry() runs at each interval until something stops it.
  retry_.setInterval(kReconnectIntervalMs);
  connect(&retry_, &QTimer::timeout, this, &SerialSession::Retry);
  // A vanished device or a failed read: reconnect, or end with "ReadFile Error!".
  connect(&active_, &ByteSource::lost, this, &SerialSession::DeviceLost);
  connect(&capture_, &CaptureSource::finished, this, &SerialSession::ReplayFinished);
  connect(&capture_, &CaptureSource::failed, this, &SerialSession::ReplayFailed);
  connect(&remote_, &MqttSource::changed, this, &SerialSession::RemoteChanged);
  // The serial source is also the idle target, so source() has something behind it before the
  // first open.
  active_.SetTarget(&serial_);
}

// Release() rather than End(): no status text and no ended() go out while the object is being
// destroyed.
SerialSession::~SerialSession() { Release(); }

bool SerialSession::Open(const LineSettingsText& settings) {
  if (portOpen_) return true;  // the window disables Open meanwhile; never hold two ports
  // A new open replaces a pending reconnect; otherwise the timer could still open the port under
  // this session.
  retry_.stop();
  reporter_.SetStatus(QCoreApplication::translate("kq::SerialSession", "连接中..."));

  // Refuse texts that are no number before anything is held, so a retry works.
  const auto baud = ParseWholeNumber(settings.baudRate);
  const auto bits = ParseWholeNumber(settings.dataBits);
  if (!baud || !bits) {
    reporter_.Error(NotAnIntegerMessage(!baud ? settings.baudRate : settings.dataBits));
    reporter_.SetStatus(QCoreApplication::translate("kq::SerialSession", "设置串口失败"));
    return false;
  }

  // Stored before the attempt, because OpenDevice() and the status texts read the port name from
  // settings_.
  settings_ = settings;
  // A regular file is a recording; devices (also links to them) are ports.
  if (QFileInfo(settings.port).isFile()) return OpenCapture(settings);
  // The file test comes first, so an existing file is replayed whatever its name looks like.
  if (IsRemoteAddress(settings.port)) return OpenRemote(settings);
  if (settings.port.trimmed().isEmpty() || !OpenDevice()) {
    const QString path = settings.port;
    reporter_.Notice(QCoreApplication::translate("kq::SerialSession", "串口打开失败!\n") +
                     OpenFailureReason(serial_.error(), serial_.errorString(), path, AccessOf(path),
                                       DeviceGroup(path)));
    reporter_.SetStatus(QCoreApplication::translate("kq::SerialSession", "串口打开失败"));
    return false;
  }
  reporter_.SetStatus(
      QCoreApplication::translate("kq::SerialSession", "已同端口 %1 连接！").arg(settings.port));

  const auto line = LineSettingsFor(settings, *baud, *bits);
  if (!line || !serial_.Configure(*line)) {
    // The device is open by now but portOpen_ is still false, so it is released here without
    // ended().
    Release();
    reporter_.SetStatus(QCoreApplication::translate("kq::SerialSession", "设置串口失败"));
    return false;
  }
  // Retry() configures the returning device from this copy and does not parse the texts again.
  line_ = *line;
  portOpen_ = true;
  // DTR goes up after the line settings are in place, so a device that starts sending on DTR is
  // heard at the chosen rate.
  serial_.RaiseDtr();
  reporter_.SetStatus(Receiving());
  return true;
}

bool SerialSession::OpenDevice() { return serial_.Open(settings_.port); }

bool SerialSession::OpenCapture(const LineSettingsText& settings) {
  // Speed and pause are handed over before the open, so the replay starts with them from its first
  // block.
  capture_.SetSpeed(replaySpeed_);
  capture_.SetPaused(replayPaused_);
  const QString why = capture_.Open(settings.port);
  if (!why.isEmpty()) {
    reporter_.Notice(QCoreApplication::translate("kq::SerialSession", "串口打开失败!\n") + why);
    reporter_.SetStatus(QCoreApplication::translate("kq::SerialSession", "串口打开失败"));
    return false;
  }
  // Reached only on success; a failed open leaves the serial source as the target.
  active_.SetTarget(&capture_);
  portOpen_ = true;
  ShowReplayStatus();
  return true;
}

void SerialSession::ShowReplayStatus() {
  if (replayPaused_) {
    reporter_.SetStatus(
        QCoreApplication::translate("kq::SerialSession", "回放已暂停：%1").arg(settings_.port));
    return;
  }
  const CaptureHeader& h = capture_.header();
  reporter_.SetStatus(
      QCoreApplication::translate("kq::SerialSession", "正在回放 %1（录制时型号 %2，%3）")
          .arg(settings_.port, QString::fromStdString(h.model),
               QString::fromStdString(CaptureLineText(h))));
}

bool SerialSession::OpenRemote(const LineSettingsText& settings) {
  QString why;
  const std::optional<RemoteAddress> address = ParseRemoteAddress(settings.port, &why);
  // Either the parser or the source fills the reason, so the one test below covers a bad address
  // and a failed open.
  if (address) why = remote_.Open(*address, remoteLogin_);
  if (!why.isEmpty()) {
    reporter_.Notice(QCoreApplication::translate("kq::SerialSession", "串口打开失败!\n") + why);
    reporter_.SetStatus(QCoreApplication::translate("kq::SerialSession", "串口打开失败"));
    return false;
  }
  active_.SetTarget(&remote_);
  portOpen_ = true;
  // Called directly to show the first state; it must follow the two lines above, since remote()
  // depends on both.
  RemoteChanged();
  return true;
}

QString SerialSession::RemoteStatusText(const QString& address, const MqttSource::Figures& f) {
  QString module;
  if (!f.connected) {
    module = QCoreApplication::translate("kq::SerialSession", "未连接到服务器");
    if (!f.why.isEmpty()) module += QStringLiteral("（%1）").arg(f.why);
  } else if (f.module == MqttSource::Module::kOnline) {
    module = QCoreApplication::translate("kq::SerialSession", "模块在线");
  } else if (f.module == MqttSource::Module::kOffline) {
    module = QCoreApplication::translate("kq::SerialSession", "模块离线");
  } else {
    module = QCoreApplication::translate("kq::SerialSession", "模块状态未知");
  }
  // Both values go into one arg() call, so a "%2" inside the address is not taken for a
  // placeholder. The additions below are filled before they are appended, for the same reason.
  QString text =
      QCoreApplication::translate("kq::SerialSession", "远程数据源 %1：%2").arg(address, module);
  // Silence is mentioned only while connected; without a server the lack of data is already
  // explained.
  if (f.connected && f.silent) {
    text += QCoreApplication::translate("kq::SerialSession", "，%1 秒无数据")
                .arg(MqttSource::kSilence.count());
  }
  if (f.gaps > 0) {
    text +=
        QCoreApplication::translate("kq::SerialSession", "，数据缺口 %1 处（已知缺失 %2 条消息）")
            .arg(f.gaps)
            .arg(f.missing);
  }
  if (f.damaged > 0)
    text += QCoreApplication::translate("kq::SerialSession", "，损坏消息 %1 条").arg(f.damaged);
  return text;
}

void SerialSession::RemoteChanged() {
  if (!remote()) return;
  reporter_.SetStatus(RemoteStatusText(settings_.port.trimmed(), remote_.figures()));
  emit remoteChanged();
}

void SerialSession::SetReplaySpeed(double speed) {
  replaySpeed_ = speed;
  capture_.SetSpeed(speed);
}

void SerialSession::SetReplayPaused(bool paused) {
  if (paused == replayPaused_) return;
  replayPaused_ = paused;
  capture_.SetPaused(paused);
  // Outside a replay the choice is only stored, and the status of a live line stays as it is.
  if (replaying()) ShowReplayStatus();
}

void SerialSession::ReplayFinished() {
  if (!replaying()) return;
  // End() writes its own closing text, so the replay's text must come after it.
  End();
  reporter_.SetStatus(
      QCoreApplication::translate("kq::SerialSession", "回放结束：%1").arg(settings_.port));
}

void SerialSession::ReplayFailed(const QString& message) {
  if (!replaying()) return;
  // The session ends before the box opens, because a box may run an event loop in which other
  // events are handled.
  Abandon();
  reporter_.Notice(message);
}

bool SerialSession::Close() {
  if (!active()) {
    reporter_.SetStatus(QCoreApplication::translate("kq::SerialSession", "未打开串口"));
    return false;
  }
  // The port is closed during a replay, a remote session or a reconnect wait. Purging first drops
  // unsent commands instead of leaving them to the close.
  if (serial_.IsOpen()) serial_.Purge();
  End();
  return true;
}

void SerialSession::Abandon() {
  // ended() goes out only if a session was open or reconnecting; the release below happens in
  // either case.
  if (active()) End();
  Release();
}

// The timer and the sources are stopped before ended(), so its receivers find active() false and
// may set a status that stays.
void SerialSession::End() {
  retry_.stop();
  Release();
  reporter_.SetStatus(Closed());
  emit ended();
}

void SerialSession::DeviceLost() {
  if (!portOpen_) return;  // reported once per session
  if (!autoReconnect_) {
    // End the session before the box, so nothing sees the port again.
    Abandon();
    reporter_.Notice(QStringLiteral("ReadFile Error!"));
    return;
  }
  Release();
  reporter_.SetStatus(
      QCoreApplication::translate("kq::SerialSession", "连接已断开，正在重新连接 %1 ...")
          .arg(settings_.port));
  // Started before linkLost(), so receivers already see reconnecting() and active() as true.
  retry_.start();
  emit linkLost();
}

void SerialSession::Retry() {
  // The same path, the same line settings; the device may come back under it.
  if (!OpenDevice()) return;
  if (!serial_.Configure(line_)) {
    // Closed again so that the next tick can make a fresh attempt; the status keeps saying that it
    // reconnects.
    serial_.Close();
    return;
  }
  retry_.stop();
  portOpen_ = true;
  serial_.RaiseDtr();
  reporter_.SetStatus(Receiving());
  emit linkRestored();
}

// portOpen_ falls first, so a signal raised while the sources close finds no session and is
// ignored. All three are closed, whichever was in use.
void SerialSession::Release() {
  portOpen_ = false;
  serial_.Close();
  capture_.Close();
  remote_.Close();
  active_.SetTarget(&serial_);
}

}  // namespace kq
