// Files made from what the chart shows: a picture of it, and its visible points as CSV.
#ifndef KQ_VIEW_CHARTEXPORT_H
#define KQ_VIEW_CHARTEXPORT_H

#include <QByteArray>
#include <QImage>
#include <QString>

class QCustomPlot;

namespace kq {

// The points of the shown series whose key (sample number or time) lies in the bottom axis'
// range, one row per key: `keyName` and the series titles as header, '.' decimals, RFC 4180.
// Breaks of a line are no points.
QByteArray VisibleCsv(const QCustomPlot& plot, const char* keyName = "Sample");

struct AxisTitles {
  QString bottom;
  QString left;
};

// The plot as it shows, framed by what a picture on its own needs: the axes' titles (bottom
// below it, left beside it) and a legend of the shown series below it.
QImage ChartPicture(QCustomPlot& plot, const AxisTitles& titles);

// Each writes the whole file or leaves what was there; the result is empty on success, else
// the message for the user, naming the file.
QString SaveChartPng(QCustomPlot& plot, const QString& path, const AxisTitles& titles);
QString SaveChartCsv(const QCustomPlot& plot, const QString& path, const char* keyName);

}  // namespace kq

#endif  // KQ_VIEW_CHARTEXPORT_H
