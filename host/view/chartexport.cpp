/*
 * Exports what the plot currently shows, either as a picture at the widget's present size or as
 * CSV text built in memory first. Both savers write through QSaveFile, so the target is replaced
 * only by a successful commit, and any earlier return discards the partial file.
 */
#include "view/chartexport.h"

#include <qcustomplot.h>

#include <QDir>
#include <QImageWriter>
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
  // The range test comes first because converting a double beyond float's range is undefined; NaN
  // and infinity fail it and take the double branch. A float 0.1 widened to 0.10000000149011612
  // passes both tests and prints as 0.1.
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
  return QStringLiteral("无法写入文件 %1\n%2").arg(QDir::toNativeSeparators(path), reason);
}

}  // namespace

QByteArray VisibleCsv(const QCustomPlot& plot) {
  const QCPRange range = plot.xAxis->range();
  std::vector<const QCPGraph*> columns;
  for (int i = 0; i < plot.graphCount(); ++i) {
    const QCPGraph* g = plot.graph(i);
    if (g->visible() && !g->data()->isEmpty()) columns.push_back(g);
  }
  // Merges the series by exactly equal key, in rising order. A series without a point at a key
  // leaves an empty cell: 5 held only by the second of two gives "5,,value".
  std::map<double, std::vector<std::optional<double>>> rows;
  for (size_t c = 0; c < columns.size(); ++c) {
    const auto data = columns[c]->data();
    // False keeps out the neighbouring points just outside the range, which QCustomPlot otherwise
    // includes for drawing lines to the edge.
    const auto end = data->findEnd(range.upper, false);
    for (auto it = data->findBegin(range.lower, false); it != end; ++it) {
      auto& row = rows[it->key];
      // Does nothing for a row another series has already started, so its values stay.
      row.resize(columns.size());
      row[c] = it->value;
    }
  }
  constexpr char kLineEnd[] = "\r\n";
  QByteArray csv = "Sample";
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

QString SaveChartPng(QCustomPlot& plot, const QString& path) {
  const QImage picture = plot.toPixmap(plot.width(), plot.height()).toImage();
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return WriteFailed(path, file.errorString());
  QImageWriter writer(&file, "png");
  if (!writer.write(picture)) {
    return WriteFailed(
        path, file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString());
  }
  if (!file.commit()) return WriteFailed(path, file.errorString());
  return {};
}

QString SaveChartCsv(const QCustomPlot& plot, const QString& path) {
  const QByteArray csv = VisibleCsv(plot);
  QSaveFile file(path);
  // The order matters: commit runs only after a complete write.
  if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !file.commit()) {
    return WriteFailed(path, file.errorString());
  }
  return {};
}

}  // namespace kq
