/*
 * Turns the current state of a chart into CSV text or a captioned picture and saves either to
 * disk. Both outputs take their series from one filter, so table columns and legend entries agree
 * in choice and order. The CSV is cut to the bottom axis' range, while the picture is the plot's
 * own rendering with margins added. Both save functions build their content before they open the
 * file, and report failure through one shared message.
 */
#include "view/chartexport.h"

#include <qcustomplot.h>

#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace kq {
namespace {

// Shortest text that reads back to the same value. Every value the chart holds came from a
// float or an int16, so the float's shortest form is exact and spares the widening's digits.
QByteArray Number(double v) {
  char text[512];  // a fixed-form double reaches 309 integer digits
  // The range test comes first because converting a double beyond float's range is undefined. NaN
  // fails it too and takes the double branch. A stored 0.1f, widened to 0.10000000149011612, comes
  // out as 0.1.
  const bool isFloat = std::fabs(v) <= std::numeric_limits<float>::max() &&
                       static_cast<double>(static_cast<float>(v)) == v;
  const auto end =
      isFloat ? std::to_chars(text, std::end(text), static_cast<float>(v), std::chars_format::fixed)
              : std::to_chars(text, std::end(text), v, std::chars_format::fixed);
  return QByteArray(text, static_cast<qsizetype>(end.ptr - text));
}

QByteArray Field(const QString& text) {
  QByteArray field = text.toUtf8();
  if (field.contains(',') || field.contains('"') || field.contains('\r') || field.contains('\n')) {
    // Inner quotes are doubled before the outer pair is added, or that pair would be doubled too:
    // a"b becomes "a""b".
    field.replace("\"", "\"\"");
    field = '"' + field + '"';
  }
  return field;
}

QString WriteFailed(const QString& path, const QString& reason) {
  // Both values go into one arg call, so a %2 inside the path is not taken for a placeholder.
  return QCoreApplication::translate("kq::ChartExport", "无法写入文件 %1\n%2")
      .arg(QDir::toNativeSeparators(path), reason);
}

// The series a picture or a table of the chart shows.
std::vector<const QCPGraph*> Shown(const QCustomPlot& plot) {
  std::vector<const QCPGraph*> shown;
  for (int i = 0; i < plot.graphCount(); ++i) {
    const QCPGraph* g = plot.graph(i);
    if (g->visible() && !g->data()->isEmpty()) shown.push_back(g);
  }
  return shown;
}

}  // namespace

QByteArray VisibleCsv(const QCustomPlot& plot, const char* keyName) {
  const QCPRange range = plot.xAxis->range();
  const std::vector<const QCPGraph*> columns = Shown(plot);
  // Keyed by x, so series are merged into ascending rows whatever their lengths. Keys must be
  // exactly equal to share a row.
  std::map<double, std::vector<std::optional<double>>> rows;
  for (size_t c = 0; c < columns.size(); ++c) {
    const auto data = columns[c]->data();
    // False keeps out the neighbouring points just outside the range, which the plot would need
    // only to draw its lines to the edge.
    const auto end = data->findEnd(range.upper, false);
    for (auto it = data->findBegin(range.lower, false); it != end; ++it) {
      if (std::isnan(it->value)) continue;
      auto& row = rows[it->key];
      // Gives a new row an empty cell per column and leaves an existing row alone. With two
      // series, a key 5 found only in the second gives "5,,2.5".
      row.resize(columns.size());
      row[c] = it->value;
    }
  }
  constexpr char kLineEnd[] = "\r\n";
  QByteArray csv = keyName;
  for (const QCPGraph* g : columns) csv += ',' + Field(g->name());
  csv += kLineEnd;
  for (const auto& [x, values] : rows) {
    csv += Number(x);
    for (const auto& v : values) {
      csv += ',';
      if (v) csv += Number(*v);
    }
    csv += kLineEnd;
  }
  return csv;
}

QImage ChartPicture(QCustomPlot& plot, const AxisTitles& titles) {
  const QImage chart = plot.toPixmap(plot.width(), plot.height()).toImage();
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(12);
  const QFontMetrics metrics(font);
  constexpr int kGap = 6;
  constexpr int kSwatch = 20;
  const int line = metrics.height();
  const int left = line + 2 * kGap;
  const std::vector<const QCPGraph*> shown = Shown(plot);
  // With a line height of 15 the foot is 27 pixels, or 48 with a legend row.
  const int foot = kGap + line + (shown.empty() ? 0 : kGap + line) + kGap;

  QImage picture(chart.width() + left, chart.height() + foot, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.drawImage(left, 0, chart);
  painter.setFont(font);
  painter.setPen(Qt::black);
  const QRect area = plot.axisRect()->rect().translated(left, 0);
  painter.drawText(QRect(area.left(), chart.height() + kGap, area.width(), line), Qt::AlignCenter,
                   titles.bottom);
  painter.save();
  // After the turn, x runs up the picture and y to the right, so the text box is as wide as the
  // plot area is high and centred on the origin.
  painter.translate(kGap, area.center().y());
  painter.rotate(-90);
  painter.drawText(QRect(-area.height() / 2, 0, area.height(), line), Qt::AlignCenter, titles.left);
  painter.restore();

  // The legend: each shown series' colour and title, in one row centred under the plot.
  int width = 0;
  // These terms must match the steps x takes in the drawing loop below, or the row is off centre.
  for (const QCPGraph* g : shown)
    width += kSwatch + kGap + metrics.horizontalAdvance(g->name()) + 2 * kGap;
  int x = area.center().x() - width / 2;
  const int y = chart.height() + 2 * kGap + line;
  for (const QCPGraph* g : shown) {
    const QRect swatch(x, y + line / 2 - 2, kSwatch, 4);
    painter.fillRect(swatch, g->pen().color());
    painter.setPen(Qt::black);
    // A one pixel outline extends one pixel past its rectangle to the right and below, hence the
    // shrinking.
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
    x += kSwatch + kGap;
    const int text = metrics.horizontalAdvance(g->name());
    painter.drawText(QRect(x, y, text, line), Qt::AlignLeft | Qt::AlignVCenter, g->name());
    x += text + 2 * kGap;
  }
  return picture;
}

QString SaveChartPng(QCustomPlot& plot, const QString& path, const AxisTitles& titles) {
  const QImage picture = ChartPicture(plot, titles);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return WriteFailed(path, file.errorString());
  QImageWriter writer(&file, "png");
  if (!writer.write(picture)) {
    // A device error is the underlying cause, so it is preferred to the writer's own message.
    return WriteFailed(
        path, file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString());
  }
  if (!file.commit()) return WriteFailed(path, file.errorString());
  return {};
}

QString SaveChartCsv(const QCustomPlot& plot, const QString& path, const char* keyName) {
  const QByteArray csv = VisibleCsv(plot, keyName);
  QSaveFile file(path);
  // The chain stops at the first failure, and a short write counts as one, so commit never
  // replaces the target with partial data.
  if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !file.commit()) {
    return WriteFailed(path, file.errorString());
  }
  return {};
}

}  // namespace kq
