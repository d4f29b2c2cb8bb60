#include "view/magcoverageview.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "protocol/sinkfanout.h"

namespace kq {
namespace {

using analysis::MagThresholds;
using analysis::MagVerdict;

// Each panel: the horizontal and the vertical axis.
constexpr struct {
  int h, v;
  const char* name;
} kProjections[] = {{0, 1, "XY"}, {1, 2, "YZ"}, {2, 0, "ZX"}};
constexpr const char kAxisNames[] = "XYZ";

constexpr int kMargin = 8;
constexpr int kTextHeight = 92;
constexpr int kOutlineSteps = 72;

const QColor kBackground(0x10, 0x10, 0x10), kFrame(0x60, 0x60, 0x60), kGrid(0x38, 0x38, 0x38),
    kPoint(0x40, 0xC0, 0xFF), kOutline(0xFF, 0x50, 0x30), kText(0xE0, 0xE0, 0xE0);

QColor VerdictColour(const std::optional<analysis::EllipsoidFit>& fit) {
  if (fit && fit->verdict == MagVerdict::kGood) return {0x30, 0xD0, 0x30};
  if (fit && fit->verdict == MagVerdict::kUsable) return {0xFF, 0xB0, 0x20};
  return {0xFF, 0x60, 0x60};
}

// The outline of the ellipsoid's shadow on the plane of axes h and v: the ellipsoid is
// {b + R W^-1 u : |u| = 1}, so its shadow is b' + L (cos t, sin t) with L L^T the h, v block of
// R^2 W^-1 W^-T.
std::vector<Eigen::Vector2d> ShadowOutline(const analysis::EllipsoidFit& fit, int h, int v) {
  const Eigen::Matrix3d inverse = fit.softIron.inverse();
  const Eigen::Matrix3d shape = fit.radius * fit.radius * inverse * inverse.transpose();
  Eigen::Matrix2d block;
  block << shape(h, h), shape(h, v), shape(v, h), shape(v, v);
  const Eigen::LLT<Eigen::Matrix2d> llt(block);
  std::vector<Eigen::Vector2d> outline;
  if (llt.info() != Eigen::Success) return outline;
  const Eigen::Matrix2d l = llt.matrixL();
  const Eigen::Vector2d centre(fit.hardIron[h], fit.hardIron[v]);
  for (int i = 0; i <= kOutlineSteps; ++i) {
    const double t = 2 * std::numbers::pi * i / kOutlineSteps;
    outline.push_back(centre + l * Eigen::Vector2d(std::cos(t), std::sin(t)));
  }
  return outline;
}

QString Percent(double share, int decimals) { return QString::number(share * 100, 'f', decimals); }

}  // namespace

MagCoverageView::MagCoverageView(SinkFanOut& sinks, QWidget* parent, std::unique_ptr<Timer> timer)
    : QWidget(parent, Qt::Window),
      sinks_(sinks),
      timer_(timer ? std::move(timer) : std::make_unique<QtTimer>()) {
  setObjectName(QStringLiteral("MagCoverageView"));
  setWindowTitle(tr("磁场覆盖"));
  setMinimumSize(480, 260);
  resize(sizeHint());
  setAttribute(Qt::WA_OpaquePaintEvent);
  timer_->OnTimeout([this] {
    Refresh();
    if (registered_) timer_->Start(kRefreshMs);
  });
  verdictText_ = tr("等待磁场数据：打开串口，让模块输出磁场数据");
}

MagCoverageView::~MagCoverageView() { Register(false); }

void MagCoverageView::Open() {
  show();
  raise();
  activateWindow();
}

void MagCoverageView::showEvent(QShowEvent* event) {
  // A window the desktop only maps again (after minimising) keeps its readings.
  if (!event->spontaneous() && !registered_) {
    samples_.Clear();
    fitted_ = ~uint64_t{0};
    Refresh();
    Register(true);
  }
  QWidget::showEvent(event);
}

void MagCoverageView::hideEvent(QHideEvent* event) {
  if (!event->spontaneous()) Register(false);
  QWidget::hideEvent(event);
}

void MagCoverageView::Register(bool open) {
  if (open == registered_) return;
  registered_ = open;
  if (open) {
    sinks_.Add(samples_, SinkFanOut::HexText::kIgnored);
    timer_->Start(kRefreshMs);
  } else {
    sinks_.Remove(samples_);
    timer_->Stop();
  }
}

void MagCoverageView::Refresh() {
  if (samples_.version() == fitted_) return;
  fitted_ = samples_.version();
  Refit();
  update();
}

void MagCoverageView::Refit() {
  points_.clear();
  for (const MagSamples::Reading& r : samples_.readings()) points_.emplace_back(r[0], r[1], r[2]);
  fit_.reset();
  coverage_ = 0;
  if (points_.empty()) {
    centre_.setZero();
    reach_ = 1;
    verdictText_ = tr("等待磁场数据：打开串口，让模块输出磁场数据");
    return;
  }
  Eigen::Vector3d low = points_.front(), high = points_.front();
  for (const Eigen::Vector3d& p : points_) {
    low = low.cwiseMin(p);
    high = high.cwiseMax(p);
  }
  auto fit = analysis::FitEllipsoid(points_);
  if (fit) {
    fit_ = std::move(fit.value());
    coverage_ = fit_->coverage;
    centre_ = fit_->hardIron;
    switch (fit_->verdict) {
      case MagVerdict::kGood:
        verdictText_ = tr("已转够：可以停止转动");
        break;
      case MagVerdict::kUsable:
        verdictText_ = tr("基本够用：再转一转，覆盖更全");
        break;
      case MagVerdict::kPoor:
        verdictText_ = tr("还不够：请继续慢慢转动模块");
        break;
    }
  } else {
    // Before there is a fit, the middle of the readings stands in for the centre.
    centre_ = (low + high) / 2;
    std::vector<Eigen::Vector3d> directions;
    directions.reserve(points_.size());
    for (const Eigen::Vector3d& p : points_) directions.push_back(p - centre_);
    coverage_ = analysis::SphereCoverage(directions);
    switch (fit.error().kind) {
      case analysis::ErrorKind::kTooFewSamples:
        verdictText_ = tr("点还太少：请慢慢转动模块");
        break;
      case analysis::ErrorKind::kTooLittleCoverage:
        verdictText_ = tr("覆盖太少：请绕X、Y、Z轴慢慢转动模块");
        break;
      default:
        verdictText_ = tr("还不能拟合：请继续转动模块");
        break;
    }
  }
  reach_ = std::max((high - centre_).cwiseAbs().maxCoeff(), (low - centre_).cwiseAbs().maxCoeff());
  if (fit_) {
    const Eigen::Matrix3d inverse = fit_->softIron.inverse();
    const Eigen::Matrix3d shape = fit_->radius * fit_->radius * inverse * inverse.transpose();
    reach_ = std::max(reach_, shape.diagonal().cwiseSqrt().maxCoeff());
  }
  reach_ = std::max(reach_ * 1.1, 1.0);
}

void MagCoverageView::Paint(QPainter& painter, QSize size) const {
  painter.fillRect(QRect(QPoint(0, 0), size), kBackground);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const int side = std::max(
      0, std::min((size.width() - 4 * kMargin) / 3, size.height() - kTextHeight - 2 * kMargin));
  const int left = (size.width() - 3 * side - 2 * kMargin) / 2;
  QFont font = painter.font();
  font.setPixelSize(13);
  font.setBold(true);
  painter.setFont(font);
  const double scale = side / 2.0 / reach_;
  for (std::size_t p = 0; p < std::size(kProjections); ++p) {
    const auto& proj = kProjections[p];
    const QRectF panel(left + double(p) * (side + kMargin), kMargin, side, side);
    const QPointF mid = panel.center();
    const auto at = [&](double h, double v) {
      return QPointF(mid.x() + (h - centre_[proj.h]) * scale,
                     mid.y() - (v - centre_[proj.v]) * scale);
    };
    painter.setPen(QPen(kGrid, 1));
    painter.drawLine(QPointF(panel.left(), mid.y()), QPointF(panel.right(), mid.y()));
    painter.drawLine(QPointF(mid.x(), panel.top()), QPointF(mid.x(), panel.bottom()));
    painter.setPen(QPen(kFrame, 1));
    painter.drawRect(panel);
    painter.save();
    painter.setClipRect(panel);
    QPolygonF dots;
    dots.reserve(qsizetype(points_.size()));
    for (const Eigen::Vector3d& m : points_) dots << at(m[proj.h], m[proj.v]);
    painter.setPen(QPen(kPoint, 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawPoints(dots);
    if (fit_) {
      QPolygonF outline;
      for (const Eigen::Vector2d& q : ShadowOutline(*fit_, proj.h, proj.v)) outline << at(q[0], q[1]);
      painter.setPen(QPen(kOutline, 2));
      painter.drawPolyline(outline);
    }
    painter.restore();
    painter.setPen(kText);
    painter.drawText(panel.adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignTop,
                     QString::fromLatin1(proj.name));
    painter.drawText(panel.adjusted(6, 4, -6, -4), Qt::AlignRight | Qt::AlignVCenter,
                     QString(QChar::fromLatin1(kAxisNames[proj.h])));
    painter.drawText(panel.adjusted(6, 4, -6, -4), Qt::AlignHCenter | Qt::AlignTop,
                     QString(QChar::fromLatin1(kAxisNames[proj.v])));
  }

  // Figures, the coverage bar with its two marks, and the verdict.
  const MagThresholds limits;
  const int top = kMargin + side + kMargin;
  const int width = size.width() - 2 * kMargin;
  QString figures = tr("点 %1").arg(points_.size()) + QStringLiteral("    ") +
                    tr("覆盖 %1%").arg(Percent(coverage_, 0)) + QStringLiteral("    ");
  figures += fit_ ? tr("残差 %1%（拟合前 %2%）")
                        .arg(Percent(fit_->residualAfter, 2), Percent(fit_->residualBefore, 1))
                  : tr("残差 —");
  painter.setPen(kText);
  painter.drawText(QRect(kMargin, top, width, 20), Qt::AlignLeft | Qt::AlignVCenter, figures);
  const QRectF bar(kMargin, top + 24, std::min(width, 360), 12);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kGrid);
  painter.drawRect(bar);
  painter.setBrush(VerdictColour(fit_));
  painter.drawRect(QRectF(bar.topLeft(), QSizeF(bar.width() * std::clamp(coverage_, 0.0, 1.0),
                                                bar.height())));
  painter.setPen(QPen(kText, 1));
  for (double mark : {limits.usableCoverage, limits.goodCoverage}) {
    const double x = bar.left() + bar.width() * mark;
    painter.drawLine(QPointF(x, bar.top() - 2), QPointF(x, bar.bottom() + 2));
  }
  painter.setBrush(Qt::NoBrush);
  painter.setPen(VerdictColour(fit_));
  painter.drawText(QRect(kMargin, top + 40, width, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   verdictText_);
  QFont small = font;
  small.setBold(false);
  small.setPixelSize(11);
  painter.setFont(small);
  painter.setPen(kText);
  painter.drawText(QRect(kMargin, top + 64, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   tr("好：覆盖≥%1%且残差≤%2%；可用：覆盖≥%3%且残差≤%4%")
                       .arg(Percent(limits.goodCoverage, 0), Percent(limits.goodResidual, 0),
                            Percent(limits.usableCoverage, 0), Percent(limits.usableResidual, 0)));
}

QImage MagCoverageView::Render(QSize size) const {
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  Paint(painter, size);
  return image;
}

void MagCoverageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Paint(painter, size());
}

}  // namespace kq
