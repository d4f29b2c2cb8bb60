// Creates the window's controls from the layout table.
#ifndef KQ_APP_FORMBUILDER_H
#define KQ_APP_FORMBUILDER_H

#include <QFont>
#include <functional>

#include "app/formui.h"
#include "app/layout.h"

class QWidget;

namespace kq {

// Makes the widgets the toolkit has no plain class for (chart, 3D viewer).
using SpecialWidgetFactory = std::function<QWidget*(layout::Kind kind, QWidget* parent)>;

// The window font: bold 11 px sans serif with CJK coverage.
QFont WindowFont();

// Makes every control of the layout on `form` and hands back the ones the
// program works with.
FormUi BuildForm(QWidget* form, const SpecialWidgetFactory& makeSpecial);

}  // namespace kq

#endif  // KQ_APP_FORMBUILDER_H
