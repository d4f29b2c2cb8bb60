/*
 * Checks how the nine PID cells travel to the module and back. On writing, the form checks the
 * port, then reads and checks the cells, and sends one frame only if they all fit; on reading, it
 * sends a short request, and a later answer frame fills the cells. Tests that expect traffic must
 * open the port and name a model first. The order of the cell names is the order of the values in
 * the frame, both ways.
 */
#include <QPushButton>
#include <array>

#include "panelfixture.h"
#include "protocol/frames.h"

namespace kq {
namespace {

using test::Hex;

// Three cells each for Roll, Pitch and Yaw, with P first and D last in a group: Edit23 is Roll P,
// Edit26 Pitch P and Edit31 Yaw D.
constexpr const char* kCells[] = {"Edit23", "Edit24", "Edit25", "Edit26", "Edit27",
                                  "Edit28", "Edit29", "Edit30", "Edit31"};

class PidExchangeTest : public test::PanelFixture {
 protected:
  void Fill(const std::array<const char*, 9>& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i) Edit(kCells[i])->setText(texts[i]);
  }
  QStringList Grid() const {
    QStringList texts;
    for (const char* cell : kCells) texts << Edit(cell)->text();
    return texts;
  }
};

TEST_F(PidExchangeTest, WriteSendsTheGridAsOneFrame) {
  // Each value takes two bytes, high byte first: 258 becomes 01 02. Nine values make the 18 (0x12)
  // in the fourth byte. The last byte is the low byte of the sum of the rest: A5 + A5 + 01 + 12 =
  // 15D, so 5D for all zeros.
  const struct {
    std::array<const char*, 9> cells;
    const char* frame;
  } rows[] = {
      {{"0", "0", "0", "0", "0", "0", "0", "0", "0"},
       "A5 A5 01 12  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  5D"},
      {{"65535", "0", "0", "0", "0", "0", "0", "0", "0"},
       "A5 A5 01 12  FF FF 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  5B"},
      {{"100", "100", "100", "100", "100", "100", "100", "100", "100"},
       "A5 A5 01 12  00 64 00 64 00 64 00 64 00 64 00 64 00 64 00 64 00 64  E1"},
      // Blanks around a number and a 0x prefix still read as whole numbers.
      {{"1", "258", " 3 ", "4096", "32768", "0x10", "7", "8", "9"},
       "A5 A5 01 12  00 01 01 02 00 03 10 00 80 00 00 10 00 07 00 08 00 09  1C"},
  };
  Open();
  SetModel("KQ630");
  for (const auto& row : rows) {
    Fill(row.cells);
    test::Find<QPushButton>(*form_, "Button2")->click();
    const QByteArray expected = Hex(row.frame);
    // 4 + 18 + 1 bytes. This checks the table row itself, so that a mistyped row stops here and
    // not in the comparison.
    ASSERT_EQ(expected.size(), 23);
    EXPECT_EQ(Received(23).toHex(' '), expected.toHex(' ')) << row.frame;
    EXPECT_EQ(form_->statusText(), "已经发送了Byte个数：23");
  }
  EXPECT_TRUE(dialogs_.shown.isEmpty());
}

TEST_F(PidExchangeTest, BadCellIsNamedAndNothingIsSent) {
  // Text that is no whole number gives an "Error:" that quotes it; a number outside the range
  // gives a "Message:" that names the cell. Cut to 16 bits, 70000 would become 4464.
  const struct {
    const char* cell;
    const char* text;
    const char* shown;
  } rows[] = {
      {"Edit27", "", "Error: '' is not a valid integer value"},
      {"Edit25", "12a", "Error: '12a' is not a valid integer value"},
      {"Edit30", "1.5", "Error: '1.5' is not a valid integer value"},
      // Wrapping these to 16 bits would send a gain the user never typed.
      {"Edit23", "70000",
       "Message: PID参数 Roll P（Edit23）的值 70000 超出范围，请输入 0 到 65535 之间的整数"},
      {"Edit31", "-1",
       "Message: PID参数 Yaw D（Edit31）的值 -1 超出范围，请输入 0 到 65535 之间的整数"},
      {"Edit26", "65536",
       "Message: PID参数 Pitch P（Edit26）的值 65536 超出范围，请输入 0 到 65535 之间的整数"},
  };
  Open();
  for (const auto& row : rows) {
    // Refilling all cells with good values leaves one bad cell per row, so the dialog can come
    // from no other.
    Fill({"1", "2", "3", "4", "5", "6", "7", "8", "9"});
    Edit(row.cell)->setText(row.text);
    dialogs_.shown.clear();
    form_->Button2Click();
    EXPECT_EQ(dialogs_.shown, QStringList{row.shown}) << row.cell;
  }
  EXPECT_EQ(Received(0), QByteArray());
  EXPECT_EQ(form_->transmitter().txByteTotal(), 0);
}

TEST_F(PidExchangeTest, ReadSendsTheRequestForEveryModel) {
  Open();
  for (const char* model : {"KQ10", "KQ620", "KQ630"}) {
    SetModel(model);
    test::Find<QPushButton>(*form_, "Button1")->click();
    EXPECT_EQ(Received(2).toHex(), "a502") << model;
  }
  // Lower case names no model, so reading and writing are both refused, with one dialog each.
  SetModel("kq630");
  form_->Button1Click();
  form_->Button2Click();
  EXPECT_EQ(dialogs_.shown, QStringList({"Message: 未输入型号", "Message: 未输入型号"}));
  EXPECT_EQ(Received(0), QByteArray());
}

TEST_F(PidExchangeTest, ClosedPortLeavesTheGridAlone) {
  // Two cells are bad here, yet no dialog appears: the port is checked before any cell is read.
  Fill({"70000", "x", "3", "4", "5", "6", "7", "8", "9"});
  form_->Button2Click();
  EXPECT_EQ(form_->statusText(), "未打开串口");
  form_->Button1Click();
  EXPECT_EQ(form_->statusText(), "未打开串口");
  EXPECT_TRUE(dialogs_.shown.isEmpty());
  EXPECT_EQ(Grid()[0], "70000");
}

TEST_F(PidExchangeTest, AnswerFillsTheGridUnsigned) {
  Open();
  // As signed 16-bit numbers, 0x8000 and 65535 would show as -32768 and -1.
  const std::vector<uint8_t> answer = BuildPidFrame({0x8000, 65535, 0, 1, 2, 3, 4, 5, 6});
  pty_.Write(QByteArray(reinterpret_cast<const char*>(answer.data()), qsizetype(answer.size())));
  const QStringList expected{"32768", "65535", "0", "1", "2", "3", "4", "5", "6"};
  // The answer arrives through the event loop, so the whole grid is compared again until it
  // matches or the wait runs out.
  EXPECT_TRUE(Until([&] { return Grid() == expected; })) << Grid().join(',').toStdString();
}

}  // namespace
}  // namespace kq
