// kq-sim: an attitude module of any model in the profile table on a pseudo-terminal. See --help.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bytenoise.h"
#include "devicelink.h"
#include "linepacer.h"
#include "outqueue.h"
#include "protocol/modelprofile.h"
#include "protocol/modulemodel.h"
#include "ptyport.h"
#include "replaysource.h"
#include "simmodule.h"

namespace {

using kq::ModuleModel;
namespace sim = kq::sim;

// HelpText puts the model names in for each {models}. The limits and defaults named here repeat
// values set in Options, LinePacer and kReplayBaud, so a change there needs one here too.
constexpr const char* kHelp = R"(Usage: kq-sim [OPTION]...
Simulates a {models} attitude-sensor module on a pseudo-terminal.

The first line on standard output is the device path of the terminal (e.g. /dev/pts/7),
for the host program to open; nothing else is written there. Messages go to standard error.
The simulator runs until SIGINT, SIGTERM or SIGHUP (or --duration), and keeps running while
programs open and close the device: with nobody reading, its output is discarded, and a new
reader does not get stale bytes.

Options:
  --model NAME        {models} (default KQ620).
  --link PATH         also make PATH a symbolic link to the device (replaces an existing
                      link, refuses to replace anything else; removed at exit).
  --rate HZ           automatic output rate in samples per second (default 100; each sample
                      is one frame of every group that is on). The rate commands
                      A5 A4 49 / A5 A5 4A / A5 A6 4B set 50 / 100 / 200.
  --auto GROUPS       groups sent automatically from the start: a comma list of euler, acc,
                      gyr, mag, quat, or all, or none (default: all the model has;
                      KQ10 euler only, KQ620 no mag).
  --baud BAUD         honour a line of BAUD baud (8N1, BAUD/10 bytes per second): output
                      waits for the line, at most 50 ms of it is queued, and samples that
                      do not fit are dropped whole. Default: no limit.
  --flat-out BAUD     flat-out mode: write frames back to back as fast as a BAUD-baud line
                      carries them (or as fast as the reader takes them, if slower).
  --noise FRACTION    corrupt this fraction (0..1) of the bytes sent, each replaced by a
                      different random value.
  --seed N            seed of the noise and of the sensor noise (default 1).
  --record FILE       write every byte received from the host to FILE.
  --replay FILE       send the bytes of FILE (a recorded module stream) instead of simulated
                      output, starting when a reader opens the device; commands are
                      recorded, not answered. A capture file (told by its first bytes) goes
                      out block by block at its recorded pace, the first block at once;
                      with --baud or --flat-out its bytes are paced by that line instead.
                      Any other file is plain bytes, paced by --baud or --flat-out (default
                      115200 baud). The replay waits while no reader is connected.
  --loop              with --replay: start again at the end of the file.
  --duration SECONDS  stop after this many seconds.
  --verbose           log every command received to standard error.
  --help              show this text.

Behaviour (module wire protocol):
  Output: KQ10 sends its 8-byte frame AA yaw roll pitch 55; KQ620/KQ630 send 5A 5A frames:
  FT_EULER, FT_ACC, FT_GYR, FT_MAG (KQ630) and FT_QUAT. The module sways and turns smoothly;
  angles, quaternion, gravity on the accelerometer, gyroscope rates and magnetometer field
  agree with one rigid-body motion (sensor axes x forward, y left, z up; ranges 8 g,
  2000 dps, 4800 uT over 32768 counts).
  KQ620/KQ630 commands (A5 code sum; a wrong sum is ignored):
    A5 45 EA / 15 BA / 25 CA / 35 DA / 65 0A  switch on automatic Euler / acc / gyro /
                                              magnetometer (KQ630) / quaternion output
    A5 95 3A / B5 5A / C5 6A / D5 7A / E5 8A  one Euler / quaternion / acc / gyro / mag frame
    A5 A4 49 / A5 A5 4A / A5 A6 4B            output rate 50 / 100 / 200 Hz
    A5 59 FE                                  factory settings (rate, PID gains, yaw, output)
    A5 57 FC                                  acc/gyro calibration (removes the gyro bias)
    A5 58 FD                                  KQ630 magnetometer calibration; KQ620 yaw to zero
    A5 85 2A                                  FT_RANGE: 8, 2000 (and 4800 on KQ630)
    A5 75 1A                                  KQ630: FT_STATUS accuracies and rate;
                                              KQ620: stop automatic output
    A5 AA 4F / CC 71 / AF 54 / AE 53          accepted, no effect
  KQ10 commands (A5 code): A5 51 Euler once, A5 52 automatic Euler, A5 54 calibration,
    A5 55 yaw to zero.
  All models: A5 02 PID read (answered with FT_PID by KQ620/KQ630), and the 23-byte PID write
    frame A5 A5 01 12 gains sum, whose nine gains are stored.

At the end a line on standard error counts the frames generated, the bytes sent and
received, the samples dropped (--baud) and the bytes discarded unread: those still on the
line when a reader closed the device, thrown away then and not counted as sent.

Exit status: 0 when stopped, 1 on a runtime failure, 2 on a bad command line.
)";

// The names of the profiled models, sorted: "KQ10, KQ620 or KQ630".
std::string ModelNames() {
  std::vector<std::string_view> names;
  for (const kq::ModelProfile& p : kq::ModelProfiles()) names.push_back(p.modelText);
  std::sort(names.begin(), names.end());
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // With three names, i = 1 adds ", " and i = 2 is the last and adds " or "; a single name gets
    // no separator.
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// Replaces every {models}, 8 characters long, searching from the start each time. That ends only
// because no model name contains the placeholder itself.
std::string HelpText() {
  std::string text = kHelp;
  const std::string names = ModelNames();
  std::size_t at;
  while ((at = text.find("{models}")) != std::string::npos) text.replace(at, 8, names);
  return text;
}

// The command line after parsing; the initial values are the defaults the help text promises. A
// baud or duration of 0 means none was set: ParseNumber refuses a baud under 50, so 0 cannot be
// typed for one.
struct Options {
  ModuleModel model = ModuleModel::kKq620;
  std::string link;
  double rate = 100;
  // Keeps an --auto that names no group apart from no --auto at all, which gets the model's
  // default groups.
  bool autoGiven = false;
  uint32_t autoGroups = 0;
  long baud = 0;
  long flatOutBaud = 0;
  double noise = 0;
  uint32_t seed = 1;
  std::string record;
  std::string replay;
  bool loop = false;
  double duration = 0;
  bool verbose = false;
};

// Leaves through std::exit, which skips the destructors of main's locals. That is fine while only
// option parsing calls it, before the terminal and the link exist.
[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "kq-sim: %s\nTry 'kq-sim --help'.\n", message.c_str());
  std::exit(2);
}

// Takes the text only if strtod uses all of it and the value lies in [lo, hi], so "100x" and ""
// are refused. errno is cleared first because strtod sets it only on a range error. The range test
// is written as a negation so that "nan", for which both comparisons are false, is refused as
// well.
double ParseNumber(const std::string& option, const std::string& text, double lo, double hi) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || end == nullptr || *end != '\0' || errno != 0 || !(v >= lo && v <= hi)) {
    UsageError("invalid value for " + option + ": '" + text + "'");
  }
  return v;
}

// Accepts both "--name value" and "--name=value"; an option given twice keeps the later value.
// Errors and --help end the program from here, so a returned Options is complete.
Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool hasValue = false;
    // Splits at the first '=' only: "--link=a=b" gives the option --link and the value "a=b".
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasValue = true;
    }
    // Without an '=' this steps i past the next argument, so a branch may call it only once, and
    // only for an option that takes a value.
    auto need = [&]() -> std::string {
      if (hasValue) return value;
      if (i + 1 >= argc) UsageError(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(HelpText().c_str(), stdout);
      std::exit(0);
    } else if (arg == "--model") {
      const std::string m = need();
      o.model = kq::ModuleModelFromText(m);
      if (o.model == ModuleModel::kNone)
        UsageError("unknown model '" + m + "' (" + ModelNames() + ")");
    } else if (arg == "--link") {
      o.link = need();
    } else if (arg == "--rate") {
      o.rate = ParseNumber(arg, need(), 0.1, 100000);
    } else if (arg == "--auto") {
      const std::string g = need();
      if (!sim::ParseGroups(g, &o.autoGroups)) UsageError("unknown group in '" + g + "'");
      o.autoGiven = true;
    } else if (arg == "--baud") {
      o.baud = static_cast<long>(ParseNumber(arg, need(), 50, 100000000));
    } else if (arg == "--flat-out") {
      o.flatOutBaud = static_cast<long>(ParseNumber(arg, need(), 50, 100000000));
    } else if (arg == "--noise") {
      o.noise = ParseNumber(arg, need(), 0, 1);
    } else if (arg == "--seed") {
      // The upper bound is 2^32 - 1, the largest value the cast to uint32_t can hold.
      o.seed = static_cast<uint32_t>(ParseNumber(arg, need(), 0, 4294967295.0));
    } else if (arg == "--record") {
      o.record = need();
    } else if (arg == "--replay") {
      o.replay = need();
    } else if (arg == "--loop") {
      o.loop = true;
    } else if (arg == "--duration") {
      o.duration = ParseNumber(arg, need(), 0, 1e9);
    } else if (arg == "--verbose") {
      o.verbose = true;
    } else {
      UsageError("unknown option '" + arg + "'");
    }
  }
  // Checked after the last argument, so --loop may stand before --replay.
  if (o.loop && o.replay.empty()) UsageError("--loop needs --replay");
  return o;
}

// Seconds on the monotonic clock, which setting the system time does not move. Only differences
// between two calls mean anything.
double Now() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// What goes out on the line: the simulated module's automatic output, samples back to back
// (--flat-out), or a captured stream (--replay).
enum class Source { kSimulated, kFlatOut, kReplay };

// A plain byte file is paced like a line of this baud unless --baud or --flat-out name one.
constexpr long kReplayBaud = 115200;
// A replay queues its file in pieces of this size.
constexpr std::size_t kReplayChunk = 4096;

// The module's log lines, each to standard error with the program's name.
void PrintLog(const std::string& log) {
  // b is the end of the line that starts at a. For "x\ny\n" it prints "x" and "y" and stops at a =
  // 4, so a final newline adds no empty line and an empty log prints nothing.
  for (std::size_t a = 0, b; a < log.size(); a = b + 1) {
    b = log.find('\n', a);
    if (b == std::string::npos) b = log.size();
    std::fprintf(stderr, "kq-sim: %.*s\n", static_cast<int>(b - a), log.data() + a);
  }
}

}  // namespace

// Sets everything up, then runs one single-threaded loop that generates, waits in poll, reads
// commands and writes. Files are opened before the terminal, so a bad path fails before a device
// path is printed.
int main(int argc, char** argv) {
  const Options opt = ParseOptions(argc, argv);

  // Signals arrive through a descriptor, so the loop ends cleanly and removes the link.
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGINT);
  sigaddset(&mask, SIGTERM);
  sigaddset(&mask, SIGHUP);
  // Blocking must come before the descriptor is of use: an unblocked signal would still take its
  // default action and kill the process. One that arrives during setup stays pending until the
  // loop polls.
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  const int sigFd = ::signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
  ::signal(SIGPIPE, SIG_IGN);

  std::string error;
  sim::ReplaySource replay;
  if (!opt.replay.empty()) {
    std::string warning;
    if (!replay.Load(opt.replay, opt.loop, &error, &warning)) {
      std::fprintf(stderr, "kq-sim: %s\n", error.c_str());
      return 1;
    }
    if (!warning.empty()) std::fprintf(stderr, "kq-sim: warning: %s\n", warning.c_str());
    if (opt.verbose && replay.isCapture()) {
      const kq::CaptureHeader& h = replay.header();
      std::fprintf(stderr, "kq-sim: %s: capture of %s at %s, %zu records, %zu bytes over %.3f s\n",
                   opt.replay.c_str(), h.model.empty() ? "no model" : h.model.c_str(),
                   kq::CaptureLineText(h).c_str(), replay.recordCount(), replay.byteCount(),
                   replay.span());
    }
  }
  std::FILE* record = nullptr;
  if (!opt.record.empty()) {
    // Empties a file that already exists.
    record = std::fopen(opt.record.c_str(), "wb");
    if (record == nullptr) {
      std::fprintf(stderr, "kq-sim: cannot write %s: %s\n", opt.record.c_str(), strerror(errno));
      return 1;
    }
  }

  sim::PtyPort pty;
  if (!pty.Open(&error)) {
    std::fprintf(stderr, "kq-sim: %s\n", error.c_str());
    return 1;
  }
  sim::DeviceLink link;
  if (!opt.link.empty() && !link.Make(opt.link, pty.slavePath(), &error)) {
    std::fprintf(stderr, "kq-sim: %s\n", error.c_str());
    return 1;
  }
  // Printed once the link is in place, so a host that waits for this line can open either path.
  // The flush matters when standard output is a pipe, where the line would otherwise sit in the
  // buffer.
  std::printf("%s\n", pty.slavePath().c_str());
  std::fflush(stdout);

  sim::SimConfig config;
  config.model = opt.model;
  config.rateHz = opt.rate;
  config.autoGroups = opt.autoGiven ? opt.autoGroups : sim::DefaultGroups(opt.model);
  config.seed = opt.seed;
  // Built for a replay too, but there it is never ticked and gets no commands; only its statistics
  // are read at the end.
  sim::SimModule module(config);

  // --replay wins over --flat-out, whose baud then only sets the pace of the replay.
  const Source source = !opt.replay.empty()   ? Source::kReplay
                        : opt.flatOutBaud > 0 ? Source::kFlatOut
                                              : Source::kSimulated;
  long lineBaud = opt.flatOutBaud > 0 ? opt.flatOutBaud : opt.baud;
  // A capture without a line named keeps its own times.
  const bool recordedPace = source == Source::kReplay && replay.isCapture() && lineBaud == 0;
  // Only a plain file gets here without a baud; it then goes out at 115200 / 10 = 11520 bytes per
  // second. A capture at its recorded pace keeps 0, a line without limit, since NextDue does the
  // pacing.
  if (source == Source::kReplay && !recordedPace && lineBaud == 0) lineBaud = kReplayBaud;
  const double start = Now();
  sim::LinePacer line(lineBaud, start);
  sim::ByteNoise noise(opt.noise, opt.seed);
  sim::OutQueue out;
  // The other sources need no limit, as they add only while the queue is short. At 115200 baud, 50
  // ms is 576 bytes; at 9600 it would be 48, so the 512-byte minimum applies.
  if (source == Source::kSimulated && line.limited()) out.SetLimit(line.BufferBytes());
  // The one way into the queue, for samples, replayed bytes and answers alike. Noise is applied in
  // place before queuing, so each byte is corrupted at most once however many writes it takes to
  // send it.
  auto send = [&](std::vector<uint8_t>& bytes) {
    noise.Corrupt(bytes);
    out.Push(bytes);
  };

  std::vector<uint8_t> frames, answers;
  bool connected = false;
  // Bytes found unread when a reader has gone are discarded, not sent: the hang-up is seen
  // only after the fact, and a write may land after it.
  uint64_t bytesSent = 0, bytesReceived = 0, framesDropped = 0, bytesDiscarded = 0;
  std::string log;
  // lastNow is the time of the previous pass.
  double replayClock = 0, lastNow = start;  // replay seconds; run while a reader is there
  // The reader has gone: what it left on the line is thrown away, and was not sent.
  auto readerGone = [&] {
    // The cap keeps the unsigned bytesSent from wrapping below zero. With 1000 bytes sent and 300
    // found unread, 700 stay counted as sent. Bytes still in the queue were never written and are
    // counted in neither total.
    const uint64_t stale = std::min<uint64_t>(pty.DiscardStale(), bytesSent);
    bytesSent -= stale;
    bytesDiscarded += stale;
    out.Clear();
    if (opt.verbose)
      std::fprintf(stderr, "kq-sim: reader gone, %llu bytes it left unread discarded\n",
                   static_cast<unsigned long long>(stale));
  };

  for (;;) {
    const double now = Now();
    if (opt.duration > 0 && now - start >= opt.duration) break;
    // Uses the connection state of the previous pass, so the time before a reader was seen is not
    // counted and the first block is due at clock 0.
    if (connected) replayClock += now - lastNow;
    lastNow = now;

    // Connection state, from the master's hang-up flag.
    const bool peer = pty.PeerConnected();
    if (peer != connected) {
      connected = peer;
      if (!connected) {
        readerGone();
      } else if (opt.verbose) {
        std::fprintf(stderr, "kq-sim: reader connected\n");
      }
    }
    // Runs without a reader as well; the pacer's credit cap keeps a long idle time from turning
    // into a long burst.
    line.Refill(now);

    // What to send. Nobody listening: the bytes go nowhere, as on an open wire.
    const double t = now - start;
    frames.clear();
    switch (source) {
      case Source::kReplay:
        // Tops up only below 4096 queued bytes and adds at most 4096, so a replay never queues
        // more than 8191. Without a reader the position in the file stays where it is.
        if (!connected || out.size() >= kReplayChunk) break;
        if ((recordedPace ? replay.NextDue(replayClock, kReplayChunk, frames)
                          : replay.Next(kReplayChunk, frames)) > 0)
          send(frames);
        break;
      case Source::kFlatOut:
        // Every sample made in one pass carries the same time t.
        while (connected && out.size() < line.FlatOutBacklog()) {
          frames.clear();
          module.AppendSample(t, frames);
          send(frames);
        }
        break;
      case Source::kSimulated:
        // Called with or without a reader; with none the frames are thrown away here, so no
        // backlog waits for the next one.
        module.Tick(t, frames);
        if (frames.empty() || !connected) break;
        // All or nothing, so a full queue never cuts a frame. With a limit of 576 and 560 bytes
        // queued, 16 more go in and 20 are dropped.
        if (out.Fits(frames.size())) {
          send(frames);
        } else {
          ++framesDropped;
        }
        break;
    }

    // Wait for input, room to write, a signal or the next sample.
    double wait = 0.05;
    // The 50 ms ceiling also bounds how late a new reader is noticed, since the terminal is not
    // polled while nobody has it open. An overdue sample gives 0, not a negative wait.
    if (source == Source::kSimulated) wait = std::min(wait, std::max(0.0, module.NextDue() - t));
    const bool lineBusy = line.MustWait(out.size());
    // Looks again after a millisecond, when the line has earned more credit.
    if (out.size() > 0 && lineBusy) wait = std::min(wait, 0.001);
    // At the recorded pace, sleeps until the next block is due. Otherwise it returns at once until
    // the queue holds a full chunk: a looped file of 100 bytes adds only 100 per pass.
    if (source == Source::kReplay && connected && !replay.done() && out.size() < kReplayChunk)
      wait = recordedPace ? std::min(wait, std::max(0.0, replay.NextDueAt() - replayClock)) : 0;
    // poll skips a negative descriptor. A hung-up master would report POLLHUP immediately every
    // time and keep the loop spinning.
    pollfd fds[2] = {{sigFd, POLLIN, 0}, {connected ? pty.masterFd() : -1, POLLIN, 0}};
    // Asked for only when the pacer would let bytes go; a writable terminal would otherwise end
    // each poll at once.
    if (connected && out.size() > 0 && !lineBusy) fds[1].events |= POLLOUT;
    // Rounded up: a wait of 0.3 ms cut to 0 would make the loop spin until the sample is due.
    const int timeoutMs = static_cast<int>(std::ceil(wait * 1000.0));
    if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR) {
      std::fprintf(stderr, "kq-sim: poll: %s\n", strerror(errno));
      return 1;
    }
    if (fds[0].revents & POLLIN) {
      signalfd_siginfo si{};
      if (::read(sigFd, &si, sizeof si) > 0) {
        if (opt.verbose) std::fprintf(stderr, "kq-sim: signal %u, stopping\n", si.ssi_signo);
        break;
      }
    }
    // Nothing is queued here, as readerGone emptied the queue and no source adds to it without a
    // reader.
    if (!connected) continue;

    if (fds[1].revents & POLLIN) {
      uint8_t buf[4096];
      // Input beyond 4096 bytes stays readable and ends the next poll at once. A -1 is passed
      // over, and a reader that left is dealt with at the top of the next pass.
      const long n = pty.Read(buf, sizeof buf);
      if (n > 0) {
        bytesReceived += static_cast<uint64_t>(n);
        if (record != nullptr) {
          std::fwrite(buf, 1, static_cast<std::size_t>(n), record);
          // Flushed after each read so the file is up to date while the simulator still runs.
          std::fflush(record);
        }
        // A replay records commands but does not answer them.
        if (source != Source::kReplay) {
          answers.clear();
          log.clear();
          // Takes the time afresh, because poll may have slept up to 50 ms since t was set.
          module.Receive(buf, static_cast<std::size_t>(n), Now() - start, answers,
                         opt.verbose ? &log : nullptr);
          PrintLog(log);
          send(answers);  // answers are never dropped
        }
      }
    }
    // Tried whether or not poll reported room, so answers queued just above can leave in this
    // pass; the write does not block.
    if (const std::size_t n = line.Allowance(out.size()); n > 0) {
      const long w = pty.Write(out.data(), n);
      if (w > 0) {
        // A short write removes and charges only what was taken: if 300 of 500 bytes go, the other
        // 200 stay first in the queue.
        out.Consume(static_cast<std::size_t>(w));
        line.Spend(static_cast<std::size_t>(w));
        bytesSent += static_cast<uint64_t>(w);
      }
    }
  }

  // A reader that left just before the end (a signal is taken before the hang-up is seen).
  if (connected && !pty.PeerConnected()) readerGone();
  if (record != nullptr) std::fclose(record);
  std::fprintf(stderr,
               "kq-sim: %s stopped; %llu frames generated, %llu bytes sent, %llu bytes received, "
               "%llu samples dropped, %llu bytes discarded unread\n",
               std::string(kq::ModuleModelText(opt.model)).c_str(),
               static_cast<unsigned long long>(module.stats().framesSent),
               static_cast<unsigned long long>(bytesSent),
               static_cast<unsigned long long>(bytesReceived),
               static_cast<unsigned long long>(framesDropped),
               static_cast<unsigned long long>(bytesDiscarded));
  return 0;
}
