// One kq-log run: the session, pump, transmitter and decoder of the window, with the TXT and
// CSV logs, the capture and the broker as its sinks; what it does it reports on the console.
#ifndef KQ_TOOLS_KQLOG_LOGRUN_H
#define KQ_TOOLS_KQLOG_LOGRUN_H

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "commandlistener.h"
#include "console.h"
#include "link/capturelog.h"
#include "link/dialogs.h"
#include "link/framewatchdog.h"
#include "link/logwriter.h"
#include "link/mqttpublisher.h"
#include "link/receivepump.h"
#include "link/reporter.h"
#include "link/serialsession.h"
#include "link/systemclock.h"
#include "link/transmitter.h"
#include "options.h"
#include "protocol/readouttexts.h"
#include "protocol/recordingclock.h"
#include "protocol/sinkfanout.h"
#include "protocol/streamdecoder.h"

namespace kq::log {

class LogRun : public QObject {
  Q_OBJECT

 public:
  LogRun(Options options, Console& console, QObject* parent = nullptr);
  ~LogRun() override;

  // Opens the files and the port and sends --send; kExitOk when the run is going, otherwise
  // the exit status, its message printed and everything closed again.
  int Start();
  // Stops reading, closes every file, disconnects from the broker and prints the summary;
  // finished(code) follows from the event loop. Later calls change nothing.
  void Stop(int code, const QString& ending);

 signals:
  void finished(int code);

 private:
  // The link layer's boxes become lines kept for the run to word.
  class Messages : public Dialogs {
   public:
    void Notice(const QString& text) override { pending << text; }
    void Message(const QString& text) override { pending << text; }
    void Error(const QString& text) override { pending << text; }
    QStringList pending;
  };
  class QuietReporter : public Reporter {
   public:
    using Reporter::Reporter;
    void SetStatus(const QString&) override {}
  };
  class EulerCounter : public DecoderSink {
   public:
    void OnFrames(const FrameRun& run) override {
      if (!run.Has(FrameReport::kEulerKinds)) return;
      for (const FrameReport& f : run.frames) count += f.Is(FrameReport::kEulerKinds) ? 1 : 0;
    }
    uint64_t count = 0;
  };

  int CheckBroker();
  int OpenFiles();
  int OpenLog(std::unique_ptr<LogWriter>& log, LogFormat format, const QString& path);
  int OpenPort();
  QString OpenFailure() const;
  void Decode(const uint8_t* bytes, std::size_t count);
  void Send();
  void RemoteChanged();
  int ListenForCommands();
  uint32_t WriteCommand(const std::vector<uint8_t>& bytes);
  QString RemoteFiguresText(const MqttSource::Figures& f) const;
  void SessionEnded();
  void LogFailed(LogWriter& log, const QString& why);
  void WatchBroker();
  void ShowStatus();
  RunFigures Figures() const;
  void CloseAll();

  Options options_;
  Console& console_;
  ModuleModel model_ = ModuleModel::kNone;
  QString modelText_;

  SystemClock clock_;
  RecordingClock logClock_{clock_};  // the logs' rows: a replay's carry the recording's time
  Messages messages_;
  QuietReporter reporter_{messages_};
  SerialSession session_{reporter_};
  Transmitter transmitter_{session_, reporter_};
  std::unique_ptr<ReceivePump> pump_;
  FrameWatchdog watchdog_;

  StreamDecoder decoder_;
  SinkFanOut sinks_;
  ReadoutTexts texts_;  // the TXT log's row
  EulerCounter euler_;
  std::unique_ptr<LogWriter> txt_;
  std::unique_ptr<LogWriter> csv_;
  CaptureLog capture_;
  uint64_t captured_ = 0;  // bytes handed to the capture
  MqttConfig broker_;
  std::unique_ptr<MqttPublisher> publisher_;
  QString brokerName_;  // HOST:PORT
  QTimer brokerTimer_;
  QTimer rawTimer_;
  std::unique_ptr<CommandListener> commands_;
  enum class BrokerSeen : uint8_t { kNotYet, kUp, kDown } brokerSeen_ = BrokerSeen::kNotYet;
  QString brokerEnd_;  // its state when the run ended

  QElapsedTimer elapsed_;
  QTimer statusTimer_;
  QTimer durationTimer_;
  uint64_t bytes_ = 0;
  uint64_t rateFrames_ = 0;  // frames and time at the last status line
  int64_t rateMs_ = 0;
  double framesPerSecond_ = 0;
  MqttSource::Figures remoteSeen_;
  QString link_;  // what the status line says about the link, empty while all is well
  bool warned_ = false;
  bool stopping_ = false;
};

}  // namespace kq::log

#endif  // KQ_TOOLS_KQLOG_LOGRUN_H
