#include "view/magcoverageview.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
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

const QColor kBackground(0x10, 0x10, 0x10), kFrame(0x60, 0x60, 0x60), kGrid(0x38, 0x38, 0x38),
    kPoint(0x40, 0xC0, 0xFF), kOutline(0xFF, 0x50, 0x30), kText(0xE0, 0xE0, 0xE0);

QColor VerdictColour(const std::optional<analysis::EllipsoidFit>& fit) {
  if (fit && fit->verdict == MagVerdict::kGood) return {0x30, 0xD0, 0x30};
  if (fit && fit->verdict == MagVerdict::kUsable) return {0xFF, 0xB0, 0x20};
  return {0xFF, 0x60, 0x60};
}

// The fitted ellipsoid is {b + R W^-1 u : |u| = 1}; its shape is R^2 W^-1 W^-T, whose diagonal
// holds the squares of how far it reaches along each axis.
Eigen::Matrix3d ShapeOf(const analysis::EllipsoidFit& fit) {
  const Eigen::Matrix3d inverse = fit.softIron.inverse();
  return fit.radius * fit.radius * inverse * inverse.transpose();
}

// The outline of the ellipsoid's shadow on the plane of axes h and v, in `steps` points:
// b' + L (cos t, sin t), with L L^T the h, v block of its shape.
std::vector<Eigen::Vector2d> ShadowOutline(const analysis::EllipsoidFit& fit, int h, int v,
                                           int steps) {
  const Eigen::Matrix3d shape = ShapeOf(fit);
  Eigen::Matrix2d block;
  block << shape(h, h), shape(h, v), shape(v, h), shape(v, v);
  const Eigen::LLT<Eigen::Matrix2d> llt(block);
  std::vector<Eigen::Vector2d> outline;
  if (llt.info() != Eigen::Success) return outline;
  const Eigen::Matrix2d l = llt.matrixL();
  const Eigen::Vector2d centre(fit.hardIron[h], fit.hardIron[v]);
  for (int i = 0; i < steps; ++i) {
    const double t = 2 * std::numbers::pi * i / steps;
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
}

MagCoverageView::~MagCoverageView() { Register(false); }

void MagCoverageView::Open() {
  show();
  raise();
  activateWindow();
}

void MagCoverageView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::LanguageChange) return;
  setWindowTitle(tr("磁场覆盖"));
  Refit();  // its verdict and figures in the new language
  update();
}

void MagCoverageView::showEvent(QShowEvent* event) {
  // A window the desktop only maps again (after minimising) keeps its readings.
  if (!event->spontaneous() && !registered_) {
    samples_.Clear();
    fitted_ = shown_ = ~uint64_t{0};
    fitWait_ = 0;
    fits_ = 0;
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
  const uint64_t version = samples_.version();
  if (version == fitted_) return;
  if (version != shown_) {
    shown_ = version;
    TakeReadings();
    update();
  }
  if (fitWait_ > 0) {
    --fitWait_;
    return;
  }
  fitted_ = version;
  Refit();
  update();
}

void MagCoverageView::TakeReadings() {
  points_.clear();
  for (const MagSamples::Reading& r : samples_.readings()) points_.emplace_back(r[0], r[1], r[2]);
  low_ = high_ = points_.empty() ? Eigen::Vector3d::Zero() : points_.front();
  for (const Eigen::Vector3d& p : points_) {
    low_ = low_.cwiseMin(p);
    high_ = high_.cwiseMax(p);
  }
  UpdateReach();
}

void MagCoverageView::UpdateReach() {
  reach_ =
      std::max((high_ - centre_).cwiseAbs().maxCoeff(), (low_ - centre_).cwiseAbs().maxCoeff());
  if (fit_) reach_ = std::max(reach_, ShapeOf(*fit_).diagonal().cwiseSqrt().maxCoeff());
  reach_ = std::max(reach_ * 1.1, 1.0);
}

void MagCoverageView::Refit() {
  fit_.reset();
  coverage_ = 0;
  if (points_.empty()) {
    centre_.setZero();
    UpdateReach();
    verdictText_ = tr("等待磁场数据：打开串口，让模块输出磁场数据");
    return;
  }
  ++fits_;
  auto fit = analysis::FitEllipsoid(points_);
  // A fit that took many steps (readings that cover little make the refinement work hard)
  // waits a few turns before the next, so the fits cost the stream about the same however
  // the module is turned; the readings are still drawn at every turn. Too little coverage is
  // found only after the refinement has run its course.
  fitWait_ = fit ? std::min(kLongestFitWait, fit->iterations / kStepsPerTurn)
             : fit.error().kind == analysis::ErrorKind::kTooLittleCoverage ? kLongestFitWait
                                                                           : 0;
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
    centre_ = (low_ + high_) / 2;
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
  UpdateReach();
}

void MagCoverageView::Paint(QPainter& painter, QSize size) const {
  const int side = std::max(
      0, std::min((size.width() - 4 * kMargin) / 3, size.height() - kTextHeight - 2 * kMargin));
  const int left = (size.width() - 3 * side - 2 * kMargin) / 2;
  const double scale = side / 2.0 / reach_;
  const auto panelOf = [&](std::size_t p) {
    return QRect(left + int(p) * (side + kMargin), kMargin, side, side);
  };
  // Where reading m lies in panel p.
  const auto at = [&](std::size_t p, double h, double v) {
    const QPointF mid = QRectF(panelOf(p)).center();
    const auto& proj = kProjections[p];
    return QPointF(mid.x() + (h - centre_[proj.h]) * scale,
                   mid.y() - (v - centre_[proj.v]) * scale);
  };

  // The background, the panels' axes and the readings go straight into an image: thousands of
  // points through the painter would cost more than all the rest of the picture.
  if (layer_.size() != size) layer_ = QImage(size, QImage::Format_RGB32);
  layer_.fill(kBackground);
  const auto dot = [&](const QRect& panel, int x, int y, QRgb colour) {
    if (panel.contains(x, y)) reinterpret_cast<QRgb*>(layer_.scanLine(y))[x] = colour;
  };
  for (std::size_t p = 0; p < std::size(kProjections) && side > 0; ++p) {
    const QRect panel = panelOf(p);
    const QPoint mid = panel.center();
    for (int x = panel.left(); x <= panel.right(); ++x) dot(panel, x, mid.y(), kGrid.rgb());
    for (int y = panel.top(); y <= panel.bottom(); ++y) dot(panel, mid.x(), y, kGrid.rgb());
    const auto& proj = kProjections[p];
    for (const Eigen::Vector3d& m : points_) {
      const QPoint q = at(p, m[proj.h], m[proj.v]).toPoint();
      for (int d = 0; d < 4; ++d) dot(panel, q.x() + d % 2, q.y() + d / 2, kPoint.rgb());
    }
    // The fitted outline over them, as dots no more than a pixel apart: a smoothed stroke
    // would cost as much as the rest of the picture.
    if (!fit_) continue;
    const int steps = 4 * side;  // more than the longest outline the panel holds, in pixels
    for (const Eigen::Vector2d& e : ShadowOutline(*fit_, proj.h, proj.v, steps)) {
      const QPoint q = at(p, e[0], e[1]).toPoint();
      for (int d = 0; d < 4; ++d) dot(panel, q.x() + d % 2, q.y() + d / 2, kOutline.rgb());
    }
  }
  painter.drawImage(0, 0, layer_);

  painter.setRenderHint(QPainter::Antialiasing, true);
  QFont font = painter.font();
  font.setPixelSize(13);
  font.setBold(true);
  painter.setFont(font);
  for (std::size_t p = 0; p < std::size(kProjections); ++p) {
    const auto& proj = kProjections[p];
    const QRectF panel = panelOf(p);
    painter.setPen(QPen(kFrame, 1));
    painter.drawRect(panel);
    const QRectF inside = panel.adjusted(6, 4, -6, -4);
    painter.setPen(kText);
    painter.drawText(inside, Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(proj.name));
    painter.drawText(inside, Qt::AlignRight | Qt::AlignVCenter,
                     QString(QChar::fromLatin1(kAxisNames[proj.h])));
    painter.drawText(inside, Qt::AlignHCenter | Qt::AlignTop,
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
  painter.drawRect(
      QRectF(bar.topLeft(), QSizeF(bar.width() * std::clamp(coverage_, 0.0, 1.0), bar.height())));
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
