#include "link/portlist.h"

#include <QSerialPortInfo>

namespace kq {

QStringList ListSerialPorts() {
  QStringList names;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
#ifdef Q_OS_WIN
    names << info.portName();
#else
    names << info.systemLocation();  // a full path opens as typed
#endif
  }
  return names;
}

}  // namespace kq
