/*
 * Drives the main window's text log from end to end: a click on the button starts it, frames go in
 * through the pty, a second click stops it, and the file is compared with the boxes on screen. The
 * fixture's fake clock fixes the file name, so the tests find the log under a known path. The
 * closing test opens no port, so it covers a log that has received nothing.
 */
#include <QDir>
#include <QFile>
#include <QPushButton>

#include "formfixture.h"
#include "protocol/frames.h"
#include "protocol/logrow.h"

namespace kq {
namespace {

using test::Bytes;

class LogFromWindow : public test::FormFixture {};

TEST_F(LogFromWindow, RowsAreTheValuesShown) {
  Open();
  auto* button = test::Find<QPushButton>(*form_, "BitBtn7");
  button->click();
  ASSERT_EQ(button->text(), "停止");
  pty_.Write(Bytes(BuildEulerFrame(-500, 1234, 18000)));
  ASSERT_TRUE(Until([&] { return Text("Edit1") == "-5,00"; }));
  pty_.Write(Bytes(BuildAccFrame(1, -2, 3)));
  ASSERT_TRUE(Until([&] { return Text("Edit6") == "3"; }));
  button->click();
  EXPECT_EQ(button->text(), "TXT保存");

  QFile log(dir_.filePath("2024.05.01-14.03.07.TXT"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  // Opened without the Text flag, so each line keeps its "\r". The text after the last "\n" forms
  // an empty element, which puts the last row at size() - 2.
  const QList<QByteArray> lines = log.readAll().split('\n');
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines[0], QByteArray(kLogHeader.data(), qsizetype(kLogHeader.size())) + "\r");
  // Each block gives a row; the last one holds every value now on screen.
  QByteArray last = lines[lines.size() - 2];
  last.chop(1);
  QByteArray expected;
  const char* boxes[] = {"Edit1", "Edit2", "Edit3", "Edit4",  "Edit5",  "Edit6",
                         "Edit7", "Edit8", "Edit9", "Edit10", "Edit11", "Edit12"};
  for (int i = 0; i < 12; ++i) {
    const QByteArray field = Text(boxes[i]).toLatin1();
    expected += field;
    // Columns are 13 wide and the last one is not padded: "-5,00" is followed by 8 blanks.
    if (i < 11) expected += QByteArray(13 - field.size(), ' ');
  }
  EXPECT_EQ(last, expected);
  EXPECT_TRUE(last.startsWith("-5,00        12,34        180,00       1            -2"));
}

TEST_F(LogFromWindow, ClosingTheWindowClosesTheLog) {
  auto* button = test::Find<QPushButton>(*form_, "BitBtn7");
  button->click();
  form_->close();
  EXPECT_EQ(button->text(), "TXT保存");
  EXPECT_TRUE(QFile::exists(dir_.filePath("2024.05.01-14.03.07.TXT")));
}

}  // namespace
}  // namespace kq
