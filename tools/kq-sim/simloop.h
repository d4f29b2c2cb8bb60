// kq-sim's event loop: what goes out on the line and when, what comes in, and when the run
// ends. Time and descriptors come from outside: Run waits on them with poll and reads the
// monotonic clock it is given, while a test calls Step and Exchange itself at the times it
// chooses and reads the terminal's other end.
#ifndef KQ_SIM_SIMLOOP_H
#define KQ_SIM_SIMLOOP_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bytenoise.h"
#include "linepacer.h"
#include "outqueue.h"

namespace kq::sim {

class PtyPort;
class ReplaySource;
class SimModule;

// What goes out on the line: the simulated module's automatic output, samples back to back
// (--flat-out), or a recorded stream (--replay).
enum class OutputSource { kSimulated, kFlatOut, kReplay };

struct LoopSettings {
  OutputSource source = OutputSource::kSimulated;
  // 0: a line without limit; a replay then goes at its recorded pace if it is a capture,
  // else at kReplayBaud.
  long lineBaud = 0;
  double durationS = 0;  // 0: until stopped
  double noise = 0;
  uint32_t seed = 1;
  bool verbose = false;
};

// The counts of the summary at the end.
struct LoopCounts {
  uint64_t bytesSent = 0, bytesReceived = 0, samplesDropped = 0, bytesDiscarded = 0;
};

class SimLoop {
 public:
  // A plain byte file is paced like a line of this baud unless --baud or --flat-out name one.
  static constexpr long kReplayBaud = 115200;
  // A replay queues its file in pieces of this size.
  static constexpr std::size_t kReplayChunk = 4096;
  // The longest wait between two turns.
  static constexpr double kMaxWaitS = 0.05;

  // replay is null unless settings.source is kReplay; record (may be null) gets every byte
  // the host sends. now: the clock at the start (seconds).
  SimLoop(const LoopSettings& settings, SimModule& module, PtyPort& port, ReplaySource* replay,
          std::FILE* record, double now);

  // One turn at time now, before the wait: the reader's coming and going, what is due put
  // on the queue. Returns how long the loop may wait for its descriptors (seconds).
  double Step(double now);
  // After the wait: reads what the host sent when the terminal is readable, reads the replay
  // file when it is, and writes what the line takes.
  void Exchange(bool portReadable, bool replayReadable, double now);
  // Whether the run is over (--duration).
  bool finished() const { return finished_; }
  // 0, or 1 once a replay has stopped at a fault.
  int exitStatus() const { return exitStatus_; }
  // Whether the wait should wake when the terminal takes more bytes.
  bool wantsWrite() const { return wantsWrite_; }

  // Turns until a signal arrives on signalFd, or finished(); then the summary on standard
  // error. Returns the exit status.
  int Run(int signalFd, const std::function<double()>& clock);
  // The last line: frames generated, bytes sent and received, samples dropped, bytes
  // discarded unread. A reader that left just before is accounted for first.
  std::string Summary();

  const LoopCounts& counts() const { return counts_; }

 private:
  void Queue(double now);
  // Once the replay's first bytes tell what the file is: its pace.
  void PaceReplay(double now);
  void Send(std::vector<uint8_t>& bytes);
  void ReaderGone();
  void Stop(int status);

  LoopSettings settings_;
  SimModule& module_;
  PtyPort& port_;
  ReplaySource* replay_;
  std::FILE* record_;
  double start_;
  LinePacer line_;
  ByteNoise noise_;
  OutQueue out_;
  std::vector<uint8_t> frames_, answers_;
  std::string log_;
  bool paceKnown_ = false;
  bool recordedPace_ = false;  // a replayed capture keeps its own times
  bool connected_ = false;
  bool wantsWrite_ = false;
  bool finished_ = false;
  int exitStatus_ = 0;
  LoopCounts counts_;
};

}  // namespace kq::sim

#endif  // KQ_SIM_SIMLOOP_H
