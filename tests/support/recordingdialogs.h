// Records the message boxes the program would show.
#ifndef KQ_TESTS_RECORDINGDIALOGS_H
#define KQ_TESTS_RECORDINGDIALOGS_H

#include <QStringList>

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
  void SetStatus(const QString& text) override { statuses << text; }
  void Notice(const QString& text) override { boxes.Notice(text); }
  void Message(const QString& text) override { boxes.Message(text); }
  void Error(const QString& text) override { boxes.Error(text); }
  QStringList statuses;
  RecordingDialogs boxes;
};

}  // namespace kq::test

#endif  // KQ_TESTS_RECORDINGDIALOGS_H
