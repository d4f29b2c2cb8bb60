#include "simloop.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "protocol/modulemodel.h"
#include "ptyport.h"
#include "replaysource.h"
#include "simmodule.h"

namespace kq::sim {

namespace {

int64_t Us(double seconds) { return static_cast<int64_t>(seconds * 1e6); }

// The module's log lines, each to standard error with the program's name.
void PrintLog(const std::string& log) {
  for (std::size_t a = 0, b; a < log.size(); a = b + 1) {
    b = log.find('\n', a);
    if (b == std::string::npos) b = log.size();
    std::fprintf(stderr, "kq-sim: %.*s\n", static_cast<int>(b - a), log.data() + a);
  }
}

}  // namespace

SimLoop::SimLoop(const LoopSettings& settings, SimModule& module, PtyPort& port,
                 ReplaySource* replay, std::FILE* record, double now)
    : settings_(settings),
      module_(module),
      port_(port),
      replay_(replay),
      record_(record),
      start_(now),
      line_(settings.lineBaud, now),
      noise_(settings.noise, settings.seed) {
  if (settings_.source == OutputSource::kSimulated && line_.limited())
    out_.SetLimit(line_.BufferBytes());
}

void SimLoop::Send(std::vector<uint8_t>& bytes) {
  noise_.Corrupt(bytes);
  out_.Push(bytes);
}

// The reader has gone: what it left on the line is thrown away, and was not sent. Bytes
// found unread are discarded, not sent: the hang-up is seen only after the fact, and a
// write may land after it.
void SimLoop::ReaderGone() {
  const uint64_t stale = std::min<uint64_t>(port_.DiscardStale(), counts_.bytesSent);
  counts_.bytesSent -= stale;
  counts_.bytesDiscarded += stale;
  out_.Clear();
  if (settings_.verbose)
    std::fprintf(stderr, "kq-sim: reader gone, %llu bytes it left unread discarded\n",
                 static_cast<unsigned long long>(stale));
}

void SimLoop::Stop(int status) {
  finished_ = true;
  exitStatus_ = std::max(exitStatus_, status);
}

double SimLoop::Step(double now) {
  if (settings_.durationS > 0 && now - start_ >= settings_.durationS) Stop(0);

  // Connection state, from the master's hang-up flag.
  const bool peer = port_.PeerConnected();
  if (peer != connected_) {
    connected_ = peer;
    if (replay_ != nullptr) replay_->SetPaused(!connected_, Us(now));
    if (!connected_) {
      ReaderGone();
    } else if (settings_.verbose) {
      std::fprintf(stderr, "kq-sim: reader connected\n");
    }
  }
  line_.Refill(now);
  Queue(now);

  // Wait for input, room to write, a signal or the next sample.
  const double t = now - start_;
  double wait = kMaxWaitS;
  if (settings_.source == OutputSource::kSimulated)
    wait = std::min(wait, std::max(0.0, module_.NextDue() - t));
  const bool lineBusy = line_.MustWait(out_.size());
  if (out_.size() > 0 && lineBusy) wait = std::min(wait, 0.001);
  if (replay_ != nullptr && connected_ && !replay_->done() && out_.size() < kReplayChunk) {
    const int64_t due = recordedPace_ ? replay_->WaitUs(Us(now)) : 0;
    // Bytes still to be read wake the wait through the file's descriptor.
    if (!replay_->WantsInput() && due != ReplaySchedule::kNever)
      wait = std::min(wait, static_cast<double>(due) * 1e-6);
  }
  wantsWrite_ = connected_ && out_.size() > 0 && !lineBusy;
  return wait;
}

void SimLoop::Queue(double now) {
  // Nobody listening: the bytes go nowhere, as on an open wire.
  const double t = now - start_;
  frames_.clear();
  switch (settings_.source) {
    case OutputSource::kReplay: {
      if (!paceKnown_) PaceReplay(now);
      if (const std::string warning = replay_->TakeWarning(); !warning.empty())
        std::fprintf(stderr, "kq-sim: warning: %s\n", warning.c_str());
      // A fault ends the replay as the end of the file would, told at once; the simulator
      // goes on (the reader still gets what came before it) and exits with failure.
      if (replay_->done() && !replay_->error().empty() && exitStatus_ == 0) {
        std::fprintf(stderr, "kq-sim: %s\n", replay_->error().c_str());
        exitStatus_ = 1;
      }
      if (!connected_ || out_.size() >= kReplayChunk) break;
      if ((recordedPace_ ? replay_->NextDue(Us(now), kReplayChunk, frames_)
                         : replay_->Next(kReplayChunk, frames_, Us(now))) > 0)
        Send(frames_);
      break;
    }
    case OutputSource::kFlatOut:
      while (connected_ && out_.size() < line_.FlatOutBacklog()) {
        frames_.clear();
        module_.AppendSample(t, frames_);
        Send(frames_);
      }
      break;
    case OutputSource::kSimulated:
      module_.Tick(t, frames_);
      if (frames_.empty() || !connected_) break;
      if (out_.Fits(frames_.size())) {
        Send(frames_);
      } else {
        ++counts_.samplesDropped;
      }
      break;
  }
}

void SimLoop::PaceReplay(double now) {
  if (!replay_->known()) return;
  paceKnown_ = true;
  recordedPace_ = replay_->isCapture() && settings_.lineBaud == 0;
  if (!recordedPace_ && settings_.lineBaud == 0) line_ = LinePacer(kReplayBaud, now);
}

void SimLoop::Exchange(bool portReadable, bool replayReadable, double now) {
  if (replayReadable && replay_ != nullptr) replay_->Read(Us(now));
  if (!connected_) return;
  if (portReadable) {
    uint8_t buf[4096];
    const long n = port_.Read(buf, sizeof buf);
    if (n > 0) {
      counts_.bytesReceived += static_cast<uint64_t>(n);
      if (record_ != nullptr) {
        std::fwrite(buf, 1, static_cast<std::size_t>(n), record_);
        std::fflush(record_);
      }
      // A replay records commands but does not answer them.
      if (settings_.source != OutputSource::kReplay) {
        answers_.clear();
        log_.clear();
        module_.Receive(buf, static_cast<std::size_t>(n), now - start_, answers_,
                        settings_.verbose ? &log_ : nullptr);
        PrintLog(log_);
        Send(answers_);  // answers are never dropped
      }
    }
  }
  if (const std::size_t n = line_.Allowance(out_.size()); n > 0) {
    const long w = port_.Write(out_.data(), n);
    if (w > 0) {
      out_.Consume(static_cast<std::size_t>(w));
      line_.Spend(static_cast<std::size_t>(w));
      counts_.bytesSent += static_cast<uint64_t>(w);
    }
  }
}

int SimLoop::Run(int signalFd, const std::function<double()>& clock) {
  for (;;) {
    const double wait = Step(clock());
    if (finished_) break;
    const bool readReplay = replay_ != nullptr && replay_->WantsInput();
    pollfd fds[3] = {{signalFd, POLLIN, 0},
                     {connected_ ? port_.masterFd() : -1, POLLIN, 0},
                     {readReplay ? replay_->fd() : -1, POLLIN, 0}};
    if (wantsWrite_) fds[1].events |= POLLOUT;
    const int timeoutMs = static_cast<int>(std::ceil(wait * 1000.0));
    if (::poll(fds, 3, timeoutMs) < 0 && errno != EINTR) {
      std::fprintf(stderr, "kq-sim: poll: %s\n", strerror(errno));
      Stop(1);
      break;
    }
    if (fds[0].revents & POLLIN) {
      signalfd_siginfo si{};
      if (::read(signalFd, &si, sizeof si) > 0) {
        if (settings_.verbose) std::fprintf(stderr, "kq-sim: signal %u, stopping\n", si.ssi_signo);
        break;
      }
    }
    // A pipe whose writer has gone reports a hang-up: the read then sees its end.
    Exchange((fds[1].revents & POLLIN) != 0, (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0,
             clock());
  }
  std::fprintf(stderr, "%s\n", Summary().c_str());
  return exitStatus_;
}

std::string SimLoop::Summary() {
  // A reader that left just before the end (a signal is taken before the hang-up is seen).
  if (connected_ && !port_.PeerConnected()) {
    connected_ = false;
    ReaderGone();
  }
  char text[400];
  std::snprintf(text, sizeof text,
                "kq-sim: %s stopped; %llu frames generated, %llu bytes sent, %llu bytes received, "
                "%llu samples dropped, %llu bytes discarded unread",
                std::string(ModuleModelText(module_.config().model)).c_str(),
                static_cast<unsigned long long>(module_.stats().framesSent),
                static_cast<unsigned long long>(counts_.bytesSent),
                static_cast<unsigned long long>(counts_.bytesReceived),
                static_cast<unsigned long long>(counts_.samplesDropped),
                static_cast<unsigned long long>(counts_.bytesDiscarded));
  return text;
}

}  // namespace kq::sim
