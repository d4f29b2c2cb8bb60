// Files made from what the chart shows: a picture of it, and its visible points as CSV.
#ifndef KQ_VIEW_CHARTEXPORT_H
#define KQ_VIEW_CHARTEXPORT_H

#include <QByteArray>
#include <QString>

class QCustomPlot;

namespace kq {

// The points of the shown series whose sample number lies in the bottom axis' range, one row
// per sample number: "Sample" and the series titles as header, '.' decimals, RFC 4180.
QByteArray VisibleCsv(const QCustomPlot& plot);

// Each writes the whole file or leaves what was there; the result is empty on success, else
// the message for the user, naming the file.
QString SaveChartPng(QCustomPlot& plot, const QString& path);
QString SaveChartCsv(const QCustomPlot& plot, const QString& path);

}  // namespace kq

#endif  // KQ_VIEW_CHARTEXPORT_H
