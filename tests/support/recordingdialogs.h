// Records the message boxes the program would show.
#ifndef KQ_TESTS_RECORDINGDIALOGS_H
#define KQ_TESTS_RECORDINGDIALOGS_H

#include <QStringList>

#include "link/dialogs.h"
#include "link/reporter.h"

namespace kq::test {

class RecordingDialogs : public Dialogs {
 public:
  void Notice(const QString& text) override { shown << QStringLiteral("Notice: ") + text; }
  void Message(const QString& text) override { shown << QStringLiteral("Message: ") + text; }
  void Error(const QString& text) override { shown << QStringLiteral("Error: ") + text; }
  QStringList shown;
};

// Status texts in order, plus the boxes, for the link layer on its own.
class RecordingReporter : public Reporter {
 public:
  // The base only keeps the reference; nothing is shown before `boxes` is built.
  RecordingReporter() : Reporter(boxes) {}
  // Takes the other's records; the reporter keeps showing into its own boxes.
  RecordingReporter& operator=(const RecordingReporter& other) {
    statuses = other.statuses;
    boxes = other.boxes;
    return *this;
  }
  void SetStatus(const QString& text) override { statuses << text; }
  QStringList statuses;
  RecordingDialogs boxes;
};

}  // namespace kq::test

#endif  // KQ_TESTS_RECORDINGDIALOGS_H
