// kq-log's standard error: messages, one status line redrawn in place when it is a
// terminal, and the figures both show.
#ifndef KQ_TOOLS_KQLOG_CONSOLE_H
#define KQ_TOOLS_KQLOG_CONSOLE_H

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace kq::log {

// What a run has done so far.
struct RunFigures {
  double elapsedS = 0;
  uint64_t frames = 0;       // accepted, of every type
  uint64_t eulerFrames = 0;  // of them
  uint64_t bytes = 0;        // received
  uint64_t sumFailures = 0;
  uint64_t dropped = 0;  // frames lost to the line: wrong sums, short frames, bad tails
  struct Output {
    QString kind;  // "csv", "txt", "capture"
    QString path;
    uint64_t count = 0;  // rows, or bytes for a capture
    bool open = false;
  };
  std::vector<Output> outputs;
  QString link;                  // empty while all is well: "reconnecting", a warning
  QString broker;                // empty without a broker
  uint64_t brokerPublished = 0;  // Euler frames
  uint64_t brokerDropped = 0;    // found the queue full
  uint64_t brokerQueued = 0;     // waiting; after the end, never sent
  bool spool = false;            // with --spool
  uint64_t brokerSpoolDropped = 0;  // the oldest, at the spool's bound
};

// The status line: "12.0 s | 1000 frames/s | 130.0 kB | 0 sum failures | csv 1200 rows | ...".
QString StatusLine(const RunFigures& figures, double framesPerSecond);
// The summary after a run, a line each: why it ended, the stream, each file, the broker.
QStringList SummaryLines(const RunFigures& figures, const QString& ending);
// 1234567 -> "1.2 MB"; below 1000 bytes the count itself ("999 B").
QString ByteText(uint64_t bytes);

class Console {
 public:
  // The status line is shown only when standard error is a terminal.
  Console();
  bool terminal() const { return terminal_; }

  // Draws the status line in place of the last one (nothing when not a terminal).
  void Status(const QString& line);
  // One message line, "kq-log: " first; the status line comes back at the next Status.
  void Message(const QString& text);
  // Takes the status line away for good.
  void EndStatus();

 private:
  void Write(const QByteArray& bytes);
  void Clear();

  bool terminal_ = false;
  bool shown_ = false;
};

}  // namespace kq::log

#endif  // KQ_TOOLS_KQLOG_CONSOLE_H
