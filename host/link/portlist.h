#ifndef KQ_LINK_PORTLIST_H
#define KQ_LINK_PORTLIST_H

#include <QStringList>

namespace kq {

// Names of the machine's serial ports, as the port box offers them.
QStringList ListSerialPorts();

}  // namespace kq

#endif  // KQ_LINK_PORTLIST_H
