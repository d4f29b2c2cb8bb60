// The panel's tests run on the shared window fixture.
#ifndef KQ_TESTS_PANEL_PANELFIXTURE_H
#define KQ_TESTS_PANEL_PANELFIXTURE_H

#include <QByteArray>

#include "formfixture.h"

namespace kq::test {

using PanelFixture = FormFixture;

inline QByteArray Hex(const char* text) { return QByteArray::fromHex(text); }

}  // namespace kq::test

#endif  // KQ_TESTS_PANEL_PANELFIXTURE_H
