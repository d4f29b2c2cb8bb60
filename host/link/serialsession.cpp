#include "link/serialsession.h"

#include <array>

#include "link/portsettings.h"
#include "link/reporter.h"

namespace kq {
namespace {

// Entries of the parity and stop-bit boxes, in list order.
constexpr std::array kParityByEntry = {QSerialPort::NoParity, QSerialPort::EvenParity,
                                       QSerialPort::OddParity, QSerialPort::MarkParity};
constexpr std::array kStopBitsByEntry = {QSerialPort::OneStop, QSerialPort::TwoStop,
                                         QSerialPort::OneAndHalfStop};

template <typename Table>
std::optional<typename Table::value_type> Pick(const Table& table, int index) {
  if (index < 0 || index >= static_cast<int>(table.size())) return std::nullopt;
  return table[static_cast<size_t>(index)];
}

}  // namespace

std::optional<QSerialPort::Parity> ParityForEntry(int entry) { return Pick(kParityByEntry, entry); }

std::optional<QSerialPort::StopBits> StopBitsForEntry(int entry) {
  return Pick(kStopBitsByEntry, entry);
}

SerialSession::SerialSession(Reporter& reporter, QObject* parent)
    : QObject(parent), reporter_(reporter) {
  connect(&port_, &QSerialPort::readyRead, this, &SerialSession::dataArrived);
  connect(&port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
    if (portOpen_ && (e == QSerialPort::ResourceError || e == QSerialPort::ReadError))
      emit portFailed();
  });
}

SerialSession::~SerialSession() { Release(); }

bool SerialSession::Open(const LineSettingsText& settings) {
  if (portOpen_) return true;  // the window disables Open meanwhile; never hold two ports
  reporter_.SetStatus(QStringLiteral("连接中..."));

  // Refuse texts that are no number before anything is held, so a retry works.
  const auto baud = ParseWholeNumber(settings.baudRate);
  const auto bits = ParseWholeNumber(settings.dataBits);
  if (!baud || !bits) {
    reporter_.Error(NotAnIntegerMessage(!baud ? settings.baudRate : settings.dataBits));
    reporter_.SetStatus(QStringLiteral("设置串口失败"));
    return false;
  }

  port_.setPortName(settings.port);
  if (settings.port.trimmed().isEmpty() || !port_.open(QIODevice::ReadWrite)) {
    reporter_.Notice(QStringLiteral("串口打开失败!"));
    reporter_.SetStatus(QStringLiteral("串口打开失败"));
    return false;
  }
  reporter_.SetStatus(QStringLiteral("已同端口 ") + settings.port + QStringLiteral(" 连接！"));

  if (!Configure(settings, *baud, *bits)) {
    Release();
    reporter_.SetStatus(QStringLiteral("设置串口失败"));
    return false;
  }
  portOpen_ = true;
  port_.setDataTerminalReady(true);
  reporter_.SetStatus(QStringLiteral("正在接收数据..."));
  return true;
}

bool SerialSession::Configure(const LineSettingsText& settings, int baud, int dataBits) {
  // Only the four word lengths a UART has; anything else would be changed silently.
  const int bits = dataBits & 0xFF;
  if (bits < 5 || bits > 8 || baud <= 0) return false;
  const auto parity = ParityForEntry(settings.parityIndex);
  const auto stop = StopBitsForEntry(settings.stopBitsIndex);
  if (!parity || !stop) return false;
#ifndef Q_OS_WIN
  // termios has no 1.5 stop bits; the port would quietly send one.
  if (*stop == QSerialPort::OneAndHalfStop) return false;
#endif
  return port_.setBaudRate(baud) && port_.setDataBits(static_cast<QSerialPort::DataBits>(bits)) &&
         port_.setParity(*parity) && port_.setStopBits(*stop);
}

bool SerialSession::Close() {
  if (!portOpen_) {
    reporter_.SetStatus(QStringLiteral("未打开串口"));
    return false;
  }
  port_.clear();
  Release();
  reporter_.SetStatus(QStringLiteral("串口已经关闭"));
  return true;
}

void SerialSession::Abandon() {
  const bool wasOpen = port_.isOpen();
  Release();
  if (wasOpen) emit abandoned();
}

void SerialSession::Release() {
  portOpen_ = false;
  if (port_.isOpen()) port_.close();
}

}  // namespace kq
