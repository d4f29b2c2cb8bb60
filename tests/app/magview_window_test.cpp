// The magnetometer coverage view as the window opens it: from the small button beside the
// magnetometer calibration, fed by the port while it is open and only then.
#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QTest>

#include "formfixture.h"
#include "protocol/frames.h"
#include "view/magcoverageview.h"

namespace kq {
namespace {

class MagViewWindowTest : public test::FormFixture {
 protected:
  MagCoverageView& view() { return form_->magView(); }
  // `count` magnetometer frames with an Euler frame before each, and waits for them all.
  void SendMag(int count) {
    const uint64_t accepted = form_->decoder().counters.framesAccepted;
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
      bytes += test::Bytes(BuildEulerFrame(int16_t(i), 0, 0));
      bytes += test::Bytes(BuildMagFrame(int16_t(100 * i), int16_t(-50 * i), int16_t(3000)));
    }
    pty_.Write(bytes);
    ASSERT_TRUE(Until([&] {
      return form_->decoder().counters.framesAccepted >= accepted + uint64_t(2 * count);
    }));
  }
};

TEST_F(MagViewWindowTest, TheButtonBesideMagnetometerCalibrationOpensItsOwnWindow) {
  auto* button = test::Find<QPushButton>(*form_, "BitBtn9");
  const QRect calibration = test::Find<QPushButton>(*form_, "BitBtn4")->geometry();
  const QRect ranges = test::Find<QPushButton>(*form_, "BitBtn3")->geometry();
  // In the gap between the two command buttons, touching neither.
  EXPECT_EQ(button->geometry().left(), calibration.right() + 1);
  EXPECT_LT(button->geometry().right(), ranges.left());
  EXPECT_FALSE(view().isVisible());

  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(view().isVisible());
  EXPECT_TRUE(view().isWindow());
  EXPECT_EQ(view().windowTitle(), QStringLiteral("磁场覆盖"));
  // A second click brings the open window forward and keeps what it has.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(view().isVisible());

  // Closing the main window closes it too.
  form_->close();
  EXPECT_FALSE(view().isVisible());
}

TEST_F(MagViewWindowTest, EachManualSaysWhereTheButtonIs) {
  const QString caption = test::Find<QPushButton>(*form_, "BitBtn9")->text();
  for (const char* manual : {"kq630", "kq620", "kq10"}) {
    QFile file(QStringLiteral(":/help/%1.txt").arg(QLatin1String(manual)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << manual;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    const auto names = [&](const QString& line) {
      return line.contains(QStringLiteral("'磁场覆盖'窗口")) && line.contains("'" + caption + "'");
    };
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), names), 1) << manual;
  }
}

TEST_F(MagViewWindowTest, TakesThePortsMagFramesOnlyWhileOpen) {
  SetModel("KQ630");
  Open();
  SendMag(20);
  EXPECT_EQ(view().samples().received(), 0u);

  form_->BitBtn9Click();
  SendMag(30);
  EXPECT_EQ(view().samples().received(), 30u);

  view().close();
  SendMag(10);
  EXPECT_EQ(view().samples().received(), 30u);
}

}  // namespace
}  // namespace kq
