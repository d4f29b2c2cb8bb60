// Tests reach the window's controls by their object names: that the names are
// the layout's is part of what they check.
#ifndef KQ_TESTS_WIDGETLOOKUP_H
#define KQ_TESTS_WIDGETLOOKUP_H

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>

namespace kq::test {

template <typename T>
T* Find(const QWidget& form, const char* name) {
  T* w = form.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

}  // namespace kq::test

#endif  // KQ_TESTS_WIDGETLOOKUP_H
