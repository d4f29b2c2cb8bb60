/*
 * Draws the reports as PNG files without a display. PngFile has one method per report; each builds
 * a local Figure, adds panels, curves or bars and legends, sets the axis ranges, and ends in
 * Figure::Write, whose string is empty on success and otherwise the error text. The Toolkit member
 * holds the application object that the widgets need, so it has to exist before the first Figure
 * and outlast the last. Order matters within a figure: ranges come before Square, and Square
 * before Write.
 */
#include "plot.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QDir>
#include <QImageWriter>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace kq::analyze {
namespace {

// The conversion from QRgb ignores the alpha byte, so a plain 0xRRGGBB value gives an opaque
// colour.
QColor Colour(uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb)); }

const char* const kAxisNames[3] = {"X", "Y", "Z"};

// A figure: an overall title above a grid of panels, each a title above its axes.
class Figure {
 public:
  // Clearing the layout removes the default axis rect and legend, so everything drawn later needs
  // axes from Panel and legend entries made by hand; that is why automatic legend entries are
  // switched off first. The tiny stretch factor keeps the title row at its minimum height and
  // leaves the rest to the grid.
  Figure(PlotSize size, const QString& title) : size_(size) {
    plot_.setAutoAddPlottableToLegend(false);
    plot_.plotLayout()->clear();
    QFont headFont = plot_.font();
    headFont.setPointSize(12);
    headFont.setBold(true);
    auto* head = new QCPTextElement(&plot_, title, headFont);
    plot_.plotLayout()->addElement(0, 0, head);
    grid_ = new QCPLayoutGrid;
    plot_.plotLayout()->addElement(1, 0, grid_);
    plot_.plotLayout()->setRowStretchFactor(0, 0.001);
  }

  // Each cell is a small grid of its own, title in row 0 and axes in row 1, so a title stays with
  // its panel whatever the outer grid's shape. The layouts take ownership of the elements added;
  // the returned pointer is valid as long as the Figure.
  QCPAxisRect* Panel(int row, int column, const QString& title, const QString& xLabel,
                     const QString& yLabel) {
    auto* cell = new QCPLayoutGrid;
    grid_->addElement(row, column, cell);
    QFont titleFont = plot_.font();
    titleFont.setPointSize(10);
    cell->addElement(0, 0, new QCPTextElement(&plot_, title, titleFont));
    auto* rect = new QCPAxisRect(&plot_);
    cell->addElement(1, 0, rect);
    cell->setRowStretchFactor(0, 0.001);
    rect->axis(QCPAxis::atBottom)->setLabel(xLabel);
    rect->axis(QCPAxis::atLeft)->setLabel(yLabel);
    return rect;
  }

  // Points or a polyline in the order given (a curve keeps it, a graph would sort by x).
  QCPCurve* Curve(QCPAxisRect* rect, const QVector<double>& x, const QVector<double>& y,
                  const QPen& pen, const QCPScatterStyle& scatter = QCPScatterStyle::ssNone) {
    // The constructor registers the curve with the plot that owns the axes, and the plot deletes
    // it, so the bare new needs no matching delete.
    auto* c = new QCPCurve(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    c->setData(x, y);
    c->setPen(pen);
    c->setScatterStyle(scatter);
    // A marker style switches the connecting line off; a caller that wants both has to set the
    // line style again afterwards, as Allan does for its measured curves.
    if (scatter.shape() != QCPScatterStyle::ssNone) c->setLineStyle(QCPCurve::lsNone);
    return c;
  }

  QCPLegend* Legend(QCPAxisRect* rect, Qt::Alignment where = Qt::AlignTop | Qt::AlignRight) {
    auto* legend = new QCPLegend;
    // The legend has no parent plot until the layout adopts it, and setLayer looks the layer up by
    // name in that plot, so adding comes first.
    rect->insetLayout()->addElement(legend, where);
    legend->setLayer(QStringLiteral("legend"));
    legend->setBrush(QColor(255, 255, 255, 220));
    return legend;
  }

  // An entry of the legend for a line or marker style drawn in several colours.
  void Sample(QCPAxisRect* rect, QCPLegend* legend, const QString& name, const QPen& pen,
              const QCPScatterStyle& scatter = QCPScatterStyle::ssNone) {
    // The curve has no points and draws nothing in the panel; it exists to lend its pen and marker
    // to the legend icon.
    QCPCurve* c = Curve(rect, {}, {}, pen, scatter);
    c->setName(name);
    c->addToLegend(legend);
  }

  void Named(QCPAbstractPlottable* p, QCPLegend* legend, const QString& name) {
    p->setName(name);
    p->addToLegend(legend);
  }

  QCustomPlot& plot() { return plot_; }

  // Lays the figure out at its size, then gives every listed panel one scale on both axes,
  // widening the range that would otherwise be cut.
  void Square(const std::vector<QCPAxisRect*>& rects) {
    plot_.resize(size_.width, size_.height);
    // The picture is thrown away. Rendering runs the layout, and the axis rects have their final
    // pixel sizes only after it, which the divisions below depend on.
    plot_.toPixmap(size_.width, size_.height);
    for (QCPAxisRect* r : rects) {
      QCPAxis* x = r->axis(QCPAxis::atBottom);
      QCPAxis* y = r->axis(QCPAxis::atLeft);
      // Compares data units per pixel and widens the finer axis to match the coarser one. With x
      // spanning 10 over 500 pixels (0.02) and y spanning 20 over 400 (0.05), x grows to 25 about
      // its centre and y stays. Scaling the other way would shrink y to 8 and cut off data. The
      // ranges must already be set when this runs.
      if (x->range().size() / r->width() < y->range().size() / r->height()) {
        x->setScaleRatio(y, 1.0);
      } else {
        y->setScaleRatio(x, 1.0);
      }
    }
  }

  // Renders at the figure's size and returns an empty string on success or a one-sentence reason
  // on failure.
  std::string Write(const std::string& path) {
    plot_.resize(size_.width, size_.height);
    const QImage picture = plot_.toPixmap(size_.width, size_.height).toImage();
    const QString name = QString::fromStdString(path);
    auto failed = [&](const QString& reason) {
      return ("plot " + QDir::toNativeSeparators(name) + " cannot be written: " + reason)
          .toStdString();
    };
    // Writes go to a temporary file that replaces the target at commit, so an early return leaves
    // an existing picture as it was.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly)) return failed(file.errorString());
    QImageWriter writer(&file, "png");
    if (!writer.write(picture)) {
      // A full disk or similar shows up on the file, and its message says more than the writer's
      // general one; the writer's text is used when the file reports no error.
      return failed(file.error() != QFileDevice::NoError ? file.errorString()
                                                         : writer.errorString());
    }
    // Errors can still surface here, when buffered data is flushed and the file is renamed, so the
    // result counts as much as that of the write.
    if (!file.commit()) return failed(file.errorString());
    return {};
  }

 private:
  PlotSize size_;
  QCustomPlot plot_;
  QCPLayoutGrid* grid_ = nullptr;
};

// Qt's default square cap lengthens every dash by the pen width and narrows the gaps; the flat cap
// keeps dashed and dotted lines distinct at these widths.
QPen Pen(uint32_t rgb, double width = 2, Qt::PenStyle style = Qt::SolidLine) {
  QPen p(Colour(rgb), width, style);
  p.setCapStyle(Qt::FlatCap);
  return p;
}

// Outline and fill share one colour, which makes a solid dot.
QCPScatterStyle Dots(uint32_t rgb, double size = 4) {
  return QCPScatterStyle(QCPScatterStyle::ssDisc, Colour(rgb), Colour(rgb), size);
}

constexpr uint32_t kInk = 0x303030;  // fitted shapes and legend samples

// The outline of the ellipsoid |W (m - b)| = R seen along the third axis: for the quadric
// m^T M m = 1, M = W^2 / R^2, the shadow on axes (i, j) is the ellipse of the (i, j) block of
// M^-1; with that block = L L^T, the outline is b + L (cos t, sin t).
void Outline(const analysis::EllipsoidFit& f, int i, int j, QVector<double>& x,
             QVector<double>& y) {
  // This is M^-1. For an identity soft-iron matrix and a radius of 50 it is 2500 on the diagonal,
  // the factor below is 50 times the identity, and the outline is a circle of radius 50 about the
  // offset.
  const Eigen::Matrix3d s = f.radius * f.radius * (f.softIron * f.softIron).inverse();
  Eigen::Matrix2d block;
  block << s(i, i), s(i, j), s(j, i), s(j, j);
  const Eigen::Matrix2d l = block.llt().matrixL();
  // The bound is inclusive: 201 points, the last at the same angle as the first, which closes the
  // outline.
  for (int k = 0; k <= 200; ++k) {
    const double t = 2 * std::numbers::pi * k / 200;
    const Eigen::Vector2d p = l * Eigen::Vector2d(std::cos(t), std::sin(t));
    x.push_back(f.hardIron[i] + p.x());
    y.push_back(f.hardIron[j] + p.y());
  }
}

// A range holding every value of both.
QCPRange Span(const QVector<double>& a, const QVector<double>& b) {
  // Starting from inverted infinities lets the first value set both ends, and NaN values drop out
  // because comparisons with them are false. With no values at all the result would stay infinite;
  // Mag passes an outline that has 201 points.
  double lo = INFINITY, hi = -INFINITY;
  for (const QVector<double>* v : {&a, &b}) {
    for (double d : *v) lo = std::min(lo, d), hi = std::max(hi, d);
  }
  return {lo, hi};
}

// The toolkit needs an application object before any widget; the tool has none otherwise.
class Toolkit {
  // Runs before the application object reads the platform.
  // The toolkit's notes (a runtime directory not set, fonts) are not the tool's to print: its
  // output is the report, its errors one line.
  static void Quiet(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Replaces Qt's own handler for the whole process; debug, info and warning messages are
    // dropped.
    if (type == QtCriticalMsg || type == QtFatalMsg)
      std::fprintf(stderr, "kq-analyze: %s\n", qPrintable(message));
  }
  // Initialises argc_, the first member, so that the environment and the message handler are in
  // place before app_ is constructed. The value 1 is the argument count, the program name alone.
  static int Offscreen() {
    // A platform already chosen in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(Quiet);
    return 1;
  }
  int argc_ = Offscreen();
  // Ten characters and the terminating zero. The array is writable because QApplication takes a
  // char** rather than constant strings.
  char name_[11] = "kq-analyze";
  char* argv_[2] = {name_, nullptr};
  // QApplication keeps a reference to argc_ and the argv_ pointer for its lifetime. Members are
  // built in declaration order and destroyed in reverse, so this one has to stay last.
  QApplication app_{argc_, argv_};
};

// Qt allows one application object per process, so no two of these may exist at the same time.
class PngFile final : public Pictures {
 public:
  explicit PngFile(std::string path) : path_(std::move(path)) {}

  std::string Mag(std::span<const Eigen::Vector3d> readings, const analysis::EllipsoidFit& fit,
                  const std::string& unit) override {
    Figure fig(kMagPlot,
               QString("Magnetometer: %1 readings, residual %2 % before, %3 % after, coverage "
                       "%4 %")
                   .arg(readings.size())
                   .arg(fit.residualBefore * 100, 0, 'f', 2)
                   .arg(fit.residualAfter * 100, 0, 'f', 2)
                   .arg(fit.coverage * 100, 0, 'f', 0));
    // Horizontal and vertical axis of each column, in cyclic order: XY, YZ, ZX. The last column
    // therefore has Z across and X up.
    const int planes[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    const QString u = QString::fromStdString(unit);
    std::vector<QCPAxisRect*> rects;
    for (int p = 0; p < 3; ++p) {
      const int i = planes[p][0], j = planes[p][1];
      const QString plane = QString(kAxisNames[i]) + kAxisNames[j];
      QVector<double> rx, ry, cx, cy;
      for (const Eigen::Vector3d& m : readings) {
        rx.push_back(m[i]);
        ry.push_back(m[j]);
        // Dividing by the field radius brings a well-fitted reading to length about 1. Its
        // projection is then at most about 1 long, so the dots fill the disc as well as lying on
        // the circle: (0.6, 0, 0.8) lands at (0.6, 0) in the XY panel.
        const Eigen::Vector3d c = fit.Correct(m) / fit.radius;
        cx.push_back(c[i]);
        cy.push_back(c[j]);
      }
      QCPAxisRect* before = fig.Panel(
          0, p, "Before: " + plane + " projection and the fitted ellipsoid's outline",
          QString("%1 (%2)").arg(kAxisNames[i], u), QString("%1 (%2)").arg(kAxisNames[j], u));
      // Curves on one layer are painted in the order they are created, so the dots come first and
      // the outline and centre mark stay visible on top.
      QCPCurve* raw = fig.Curve(before, rx, ry, QPen(Qt::NoPen), Dots(kRawColour));
      QVector<double> ex, ey;
      Outline(fit, i, j, ex, ey);
      QCPCurve* ellipse = fig.Curve(before, ex, ey, Pen(kInk));
      QCPCurve* centre = fig.Curve(before, {fit.hardIron[i]}, {fit.hardIron[j]}, Pen(kInk),
                                   QCPScatterStyle(QCPScatterStyle::ssCross, Colour(kInk), 12));
      // Covers readings and outline together, so an ellipsoid that reaches beyond the sampled part
      // is still shown whole.
      before->axis(QCPAxis::atBottom)->setRange(Span(rx, ex));
      before->axis(QCPAxis::atLeft)->setRange(Span(ry, ey));
      QCPAxisRect* after = fig.Panel(1, p, "After: " + plane + " corrected, on the unit circle",
                                     QString(kAxisNames[i]) + " (field radii)",
                                     QString(kAxisNames[j]) + " (field radii)");
      QCPCurve* corrected = fig.Curve(after, cx, cy, QPen(Qt::NoPen), Dots(kCorrectedColour));
      QVector<double> ux, uy;
      for (int k = 0; k <= 200; ++k) {
        ux.push_back(std::cos(2 * std::numbers::pi * k / 200));
        uy.push_back(std::sin(2 * std::numbers::pi * k / 200));
      }
      QCPCurve* circle = fig.Curve(after, ux, uy, Pen(kInk));
      after->axis(QCPAxis::atBottom)->setRange(-1.25, 1.25);
      after->axis(QCPAxis::atLeft)->setRange(-1.25, 1.25);
      // The colours mean the same in all three columns, so the legends appear in the first one
      // only.
      if (p == 0) {
        QCPLegend* top = fig.Legend(before);
        fig.Named(raw, top, "readings");
        fig.Named(ellipse, top, "fitted ellipsoid");
        fig.Named(centre, top, "hard-iron offset");
        QCPLegend* bottom = fig.Legend(after);
        fig.Named(corrected, bottom, "corrected");
        fig.Named(circle, bottom, "unit circle");
      }
      rects.push_back(before);
      rects.push_back(after);
    }
    // Comes after the loop because it needs all the panels in the layout and their ranges set;
    // without equal scales the unit circle would look like an ellipse.
    fig.Square(rects);
    return fig.Write(path_);
  }

  std::string Allan(std::span<const AllanSensor> sensors) override {
    Figure fig(kAllanPlot, "Overlapping Allan deviation with the fitted lines");
    for (std::size_t s = 0; s < sensors.size(); ++s) {
      const AllanSensor& sn = sensors[s];
      const QString unit = QString::fromStdString(sn.unit);
      // One axis with only an upper bound is enough to mark the title of the whole panel.
      const bool bounded =
          std::any_of(sn.figures.begin(), sn.figures.end(),
                      [](const analysis::NoiseFigures& f) { return f.biasUpperBound; });
      QCPAxisRect* rect = fig.Panel(
          0, static_cast<int>(s),
          QString::fromStdString(sn.name) +
              (bounded ? " (bias instability an upper bound: record longer to see the floor)" : ""),
          "averaging time tau (s)", "Allan deviation (" + unit + ")");
      // On two logarithmic axes a power law is a straight line, so the noise types can be told
      // apart by slope. The scale type alone doesn't change the ticks, hence the logarithmic
      // ticker; the number format writes labels as powers of ten.
      for (QCPAxis* a : {rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft)}) {
        a->setScaleType(QCPAxis::stLogarithmic);
        a->setTicker(QSharedPointer<QCPAxisTickerLog>(new QCPAxisTickerLog));
        a->setNumberFormat("eb");
        a->setNumberPrecision(0);
      }
      QCPLegend* legend = fig.Legend(rect);
      // hi stays 0 until a usable point is found, which the range step below tests. tauHi starts
      // at 3.5 so that the read-off point at 3 s is inside the plot even for a short recording.
      double lo = INFINITY, hi = 0, tauLo = INFINITY, tauHi = 3.5;
      // The names and colours cover three axes. Curves and figures are matched by index, so
      // figures must be at least as long as the part of curves used here.
      for (std::size_t a = 0; a < sn.curves.size() && a < 3; ++a) {
        const analysis::NoiseFigures& f = sn.figures[a];
        const uint32_t colour = kAxisColours[a];
        QVector<double> tau, dev;
        for (const analysis::AllanPoint& p : sn.curves[a].points) {
          // A logarithmic axis has no place for zero or negative values; written this way the test
          // also drops NaN.
          if (!(p.deviation > 0)) continue;
          tau.push_back(p.tau);
          dev.push_back(p.deviation);
          lo = std::min(lo, p.deviation);
          hi = std::max(hi, p.deviation);
        }
        if (tau.isEmpty()) continue;
        // Taking the first and last entries as the extremes relies on the points being in
        // ascending order of tau.
        tauLo = std::min(tauLo, tau.front());
        tauHi = std::max(tauHi, tau.back());
        QCPCurve* measured = fig.Curve(rect, tau, dev, Pen(colour, 1.5), Dots(colour, 5));
        // Curve switched the line off because markers were given; here both are wanted.
        measured->setLineStyle(QCPCurve::lsLine);
        fig.Named(measured, legend, kAxisNames[a]);
        // The straight lines span the plot; the axes clip them.
        const double ends[2] = {1e-4, 1e6};
        // Two end points are enough, since the lines are straight on these axes. A figure that is
        // zero or NaN at 1 s gives no line.
        auto line = [&](double (*value)(const analysis::NoiseFigures&, double),
                        Qt::PenStyle style) {
          if (!(value(f, 1) > 0)) return;
          fig.Curve(rect, {ends[0], ends[1]}, {value(f, ends[0]), value(f, ends[1])},
                    Pen(colour, 1.5, style));
        };
        line(analysis::WhiteLine, Qt::DashLine);
        line(analysis::WalkLine, Qt::DashDotLine);
        // Turns the bias instability back into the height of the curve's flat part: with the
        // legend's factor of 0.664, an instability of 0.01 is drawn at 0.00664.
        const double floor = f.biasInstability * analysis::kFlickerFloorFactor;
        if (floor > 0) {
          fig.Curve(rect, {ends[0], ends[1]}, {floor, floor}, Pen(colour, 1.5, Qt::DotLine));
        }
        // Rings mark where the figures are read: on the white-noise line at 1 s and on the
        // random-walk line at 3 s. They sit on the fitted lines, which may lie off the measured
        // curve there.
        QVector<double> readTau, readValue;
        if (f.whiteDensity > 0)
          readTau.push_back(1), readValue.push_back(analysis::WhiteLine(f, 1));
        if (f.randomWalk > 0) readTau.push_back(3), readValue.push_back(analysis::WalkLine(f, 3));
        fig.Curve(rect, readTau, readValue, QPen(Qt::NoPen),
                  QCPScatterStyle(QCPScatterStyle::ssCircle, Pen(colour, 2), Qt::white, 11));
      }
      // Line styles mean the same for every axis colour, so each gets one neutral entry rather
      // than one per axis.
      fig.Sample(rect, legend, "slope -1/2: white noise, read at 1 s",
                 Pen(kInk, 1.5, Qt::DashLine));
      fig.Sample(rect, legend, "slope +1/2: random walk, read at 3 s",
                 Pen(kInk, 1.5, Qt::DashDotLine));
      fig.Sample(rect, legend, "flat: bias instability x 0.664", Pen(kInk, 1.5, Qt::DotLine));
      fig.Sample(rect, legend, "read-off points (1 s, 3 s)", QPen(Qt::NoPen),
                 QCPScatterStyle(QCPScatterStyle::ssCircle, Pen(kInk, 2), Qt::white, 11));
      // Without a usable point lo and tauLo are still infinite, so the default ranges stay. The
      // margins are factors because the axes are logarithmic, and the fitted lines don't take
      // part, as they span ten decades.
      if (hi > 0) {
        rect->axis(QCPAxis::atBottom)->setRange(tauLo / 1.5, tauHi * 1.5);
        rect->axis(QCPAxis::atLeft)->setRange(lo / 4, hi * 2);
      }
    }
    return fig.Write(path_);
  }

  std::string Accel(const analysis::SixFaceCalibration& c) override {
    Figure fig(kAccelPlot, "Six-face calibration: residual per face after the calibration");
    QCPAxisRect* rect = fig.Panel(0, 0, "|corrected rest| - 1 g, RMS over the face's rests", "face",
                                  "residual (% of 1 g)");
    auto ticker = QSharedPointer<QCPAxisTickerText>(new QCPAxisTickerText);
    QCPLegend* legend = fig.Legend(rect);
    double most = 0;
    for (int a = 0; a < 3; ++a) {
      // One bar object per axis, since a bar object has a single colour and a single legend entry.
      auto* bars = new QCPBars(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
      bars->setPen(Pen(kAxisColours[a], 1));
      bars->setBrush(Colour(kAxisColours[a]));
      bars->setWidth(0.6);
      fig.Named(bars, legend, QString("%1 axis").arg(kAxisNames[a]));
      for (int side = 0; side < 2; ++side) {
        // Both the index into faces and the position on the horizontal axis, 0 to 5: the second
        // side of Y is 2 * 1 + 1 = 3.
        const int face = 2 * a + side;
        const analysis::FaceSummary& fs = c.faces[static_cast<std::size_t>(face)];
        QString label = QString::fromStdString(
            std::string(analysis::FaceName(static_cast<analysis::Face>(face))));
        // A face without a usable residual gets no bar but still its tick and a label saying why,
        // so it can't be mistaken for a residual of zero. The NaN test also keeps NaN out of most
        // and so out of the axis range.
        if (!fs.present) {
          label += "\nmissing";
        } else if (std::isnan(fs.residual)) {
          label += "\nnot solved";
        } else {
          bars->addData(face, fs.residual * 100);
          most = std::max(most, fs.residual * 100);
          label += QString("\n%1 %").arg(fs.residual * 100, 0, 'f', 4);
        }
        ticker->addTick(face, label);
      }
    }
    rect->axis(QCPAxis::atBottom)->setTicker(ticker);
    // Bars are centred on 0 to 5 and reach 0.3 to each side, which leaves 0.4 free at both ends.
    rect->axis(QCPAxis::atBottom)->setRange(-0.7, 5.7);
    // The lower limit on the top keeps the range from collapsing when no bar was drawn or all
    // residuals are zero.
    rect->axis(QCPAxis::atLeft)->setRange(0, std::max(most * 1.3, 1e-3));
    return fig.Write(path_);
  }

  std::string Check(std::span<const analysis::AttitudeSample> frames,
                    const analysis::AttitudeCheck& c,
                    const analysis::CheckOptions& options) override {
    Figure fig(kCheckPlot, QString("Attitude check: %1 frames, %2 above %3 deg, %4 lost")
                               .arg(c.frames)
                               .arg(c.flagged.size())
                               .arg(options.flagDeg, 0, 'f', 1)
                               .arg(c.dropped));
    QCPAxisRect* angle = fig.Panel(0, 0,
                                   "Angle between the quaternion's and the Euler angles' "
                                   "attitude",
                                   "time (s)", "angle (deg)");
    QVector<double> t, deg;
    for (const analysis::AttitudeSample& f : frames) {
      // Eigen's constructor takes w first, so quat[0] is the scalar part.
      const Eigen::Quaterniond q(f.quat[0], f.quat[1], f.quat[2], f.quat[3]);
      // Time runs from the first frame; front() is only reached inside the loop, so an empty span
      // is fine.
      t.push_back(f.t - frames.front().t);
      deg.push_back(
          analysis::AttitudeAngleDeg(analysis::EulerToQuaternion(f.roll, f.pitch, f.yaw), q));
    }
    QCPLegend* legend = fig.Legend(angle);
    fig.Named(fig.Curve(angle, t, deg, Pen(kAngleColour, 1.5)), legend, "angle");
    // With no frames the axis is 1 s long, and with a single frame, whose time is 0, it is 1 ms,
    // so the range has a width in both cases.
    const double end = t.isEmpty() ? 1 : std::max(t.back(), 1e-3);
    fig.Named(fig.Curve(angle, {0, end}, {options.flagDeg, options.flagDeg},
                        Pen(kFlagColour, 2, Qt::DashLine)),
              legend, QString("flag above %1 deg").arg(options.flagDeg, 0, 'f', 1));
    fig.Named(fig.Curve(angle, {0, end}, {analysis::kWireFloorDeg, analysis::kWireFloorDeg},
                        Pen(kInk, 1.5, Qt::DotLine)),
              legend, "the wire's rounding");
    angle->axis(QCPAxis::atBottom)->setRange(0, end);
    // Taking the flag limit into account keeps its line in view when every angle is small: at a
    // limit of 0.5 deg the axis reaches at least 0.625.
    angle->axis(QCPAxis::atLeft)->setRange(0, std::max(c.maxDeg, options.flagDeg) * 1.25);

    QCPAxisRect* hist = fig.Panel(1, 0, "Frame intervals", "interval (ms)", "frames");
    auto* bars = new QCPBars(hist->axis(QCPAxis::atBottom), hist->axis(QCPAxis::atLeft));
    // The bin width is in seconds and the axis in milliseconds.
    const double width = c.intervals.binWidth * 1000;
    bars->setWidth(width * 0.9);
    bars->setPen(Pen(kAngleColour, 1));
    bars->setBrush(Colour(kAngleColour));
    // Starting at 1 gives the axis a height even when all bins are empty.
    double most = 1;
    for (std::size_t b = 0; b < c.intervals.counts.size(); ++b) {
      const auto n = static_cast<double>(c.intervals.counts[b]);
      // Places the bar at the middle of its bin: with bins of 2 ms, bin 3 covers 6 to 8 ms and is
      // drawn at 7. Empty bins get no bar.
      if (n > 0) bars->addData((static_cast<double>(b) + 0.5) * width, n);
      most = std::max(most, n);
    }
    QCPLegend* histLegend = fig.Legend(hist);
    fig.Named(bars, histLegend,
              QString("bins of %1 ms, the last holds all longer").arg(width, 0, 'g', 3));
    // Ends at the edge of the last bin; with no bins the range is one bin wide rather than empty.
    hist->axis(QCPAxis::atBottom)
        ->setRange(
            0, width * static_cast<double>(std::max<std::size_t>(c.intervals.counts.size(), 1)));
    hist->axis(QCPAxis::atLeft)->setRange(0, most * 1.15);
    return fig.Write(path_);
  }

 private:
  Toolkit toolkit_;  // before anything drawn, gone after it
  std::string path_;
};

}  // namespace

// The application object is created here, with the PngFile, and goes when the returned pointer is
// released. The path is not opened until a picture is written, so a bad path shows up as the text
// a drawing method returns.
std::unique_ptr<Pictures> PngPictures(const std::string& path) {
  return std::make_unique<PngFile>(path);
}

}  // namespace kq::analyze
