// kq-sim: an attitude module of any model in the profile table on a pseudo-terminal. See --help.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bytenoise.h"
#include "devicelink.h"
#include "protocol/modelprofile.h"
#include "protocol/modulemodel.h"
#include "ptyport.h"
#include "replaysource.h"
#include "simloop.h"
#include "sensoroptions.h"
#include "simcapture.h"
#include "simmodule.h"

namespace {

using kq::ModuleModel;
namespace sim = kq::sim;

// HelpText replaces the {models} and {sensor} marks, so they must keep exactly this spelling.
// Everything else between the raw-string delimiters is printed as it stands.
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
  --seed N            seed of the noise and of the sensor noise and errors (default 1):
                      the same options and seed give the same readings on every run.
  --record FILE       write every byte received from the host to FILE.
  --replay FILE       send the bytes of FILE (a recorded module stream) instead of simulated
                      output, starting when a reader opens the device; commands are
                      recorded, not answered. A capture file (told by its first bytes) goes
                      out block by block at its recorded pace, the first block at once;
                      with --baud or --flat-out its bytes are paced by that line instead.
                      Any other file is plain bytes, paced by --baud or --flat-out (default
                      115200 baud). The replay waits while no reader is connected. The
                      file is read as it is played, so a pipe plays as it is written; a
                      capture found damaged part-way plays up to the fault, which is told
                      (exit status 1 then).
  --loop              with --replay: start again at the end of the file.
  --duration SECONDS  stop after this many seconds.
  --capture FILE      no terminal: write --duration seconds of the automatic output to FILE
                      (a new file) as a capture, each sample a record at its time on the
                      module's schedule, as fast as it is computed. It opens with the
                      answer to the range request (KQ620, KQ630), so it says the ranges.
  --verbose           log every command received to standard error.
  --version           show the version.
  --help              show this text.

Readings: the raw acc, gyr and mag counts are the true values of the motion (gravity and
the earth field in the sensor frame, the rotation rate) with a small built-in noise and a
gyro bias. Any of the error options below puts them through an error model instead, where
each error not given is zero. An option of [,Y,Z] takes one value for every axis or X,Y,Z.
The noise per sample follows the output rate (a rate command starts the error processes
again; with --flat-out it is that of --rate). Counts are value / range x 32768, held at
-32768..32767.
{sensor}

Behaviour (module wire protocol):
  Output: KQ10 sends its 8-byte frame AA yaw roll pitch 55; KQ620/KQ630 send 5A 5A frames:
  FT_EULER, FT_ACC, FT_GYR, FT_MAG (KQ630) and FT_QUAT. The module sways and turns smoothly;
  angles, quaternion, gravity on the accelerometer, gyroscope rates and magnetometer field
  agree with one rigid-body motion (sensor axes x forward, y left, z up; ranges, by
  default 8 g, 2000 dps, 4800 uT, over 32768 counts).
  KQ620/KQ630 commands (A5 code sum; a wrong sum is ignored):
    A5 45 EA / 15 BA / 25 CA / 35 DA / 65 0A  switch on automatic Euler / acc / gyro /
                                              magnetometer (KQ630) / quaternion output
    A5 95 3A / B5 5A / C5 6A / D5 7A / E5 8A  one Euler / quaternion / acc / gyro / mag frame
    A5 A4 49 / A5 A5 4A / A5 A6 4B            output rate 50 / 100 / 200 Hz
    A5 59 FE                                  factory settings (rate, PID gains, yaw, output)
    A5 57 FC                                  acc/gyro calibration (removes the gyro bias)
    A5 58 FD                                  KQ630 magnetometer calibration; KQ620 yaw to zero
    A5 85 2A                                  FT_RANGE: the acc and gyro ranges (and the
                                              magnetometer's on KQ630)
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
    // The separator goes in front of a name, so the first gets none. Of three names, i = 1 adds a
    // comma, and i = 2, where i + 1 equals the size, adds " or ".
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// Fills the marks in kHelp. {models} stands there twice, hence the loop; it searches from the
// start each time, so it ends because no model name contains the mark itself. The 8 in both
// replacements is the length of the mark, braces included.
std::string HelpText() {
  std::string text = kHelp;
  const std::string names = ModelNames();
  std::size_t at;
  while ((at = text.find("{models}")) != std::string::npos) text.replace(at, 8, names);
  if ((at = text.find("{sensor}")) != std::string::npos)
    text.replace(at, 8, sim::SensorOptionsHelp());
  return text;
}

// The command line as ParseOptions leaves it; the initial values here are the defaults. An empty
// string means that the option was not given, and so does 0 in baud and flatOutBaud, whose options
// accept nothing below 50.
struct Options {
  ModuleModel model = ModuleModel::kKq620;
  std::string link;
  double rate = 100;
  // Tells an explicit --auto from none at all: a given set of groups is used even when it is 0,
  // while without the option ConfigOf takes the default groups of the model.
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
  std::string capture;
  bool verbose = false;
  sim::SimConfig sensor;  // motion, errors and ranges
};

// Ends the process with status 2, the one --help gives for a bad command line. It does not return,
// so callers carry on without an error path of their own.
[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "kq-sim: %s\nTry 'kq-sim --help'.\n", message.c_str());
  std::exit(2);
}

// Converts the whole of text to a number from lo to hi, both included, or ends the program through
// UsageError. A caller can therefore use the result, and cast it to a type that holds lo..hi,
// without another check.
double ParseNumber(const std::string& option, const std::string& text, double lo, double hi) {
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old value would
  // make a good number look bad.
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  // "100x" is refused because end stops at the x, and "1e999" because errno is set. The range test
  // is written as a negation so that "nan", for which both comparisons are false, is refused too.
  if (text.empty() || end == nullptr || *end != '\0' || errno != 0 || !(v >= lo && v <= hi)) {
    UsageError("invalid value for " + option + ": '" + text + "'");
  }
  return v;
}

// Reads the arguments from left to right, so a repeated option keeps its last value. --help and
// --version act as soon as they are reached, before any later argument is looked at. Checks that
// involve two options wait until after the loop, so the order of the options does not matter to
// them.
Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool hasValue = false;
    // Splits at the first equals sign, so "--link=/tmp/a=b" gives the option --link and the value
    // "/tmp/a=b". hasValue is kept apart from value because "--link=" does give a value, an empty
    // one, and must not take the next argument instead.
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasValue = true;
    }
    // Gives the value after the equals sign, or else the next argument. In the second case it
    // moves i onto that argument, so the loop does not read it as an option; a branch must
    // therefore call it once at most. The next argument is taken even when it starts with dashes.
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
      // The cast drops a fraction: 9600.7 becomes 9600. The lower bound keeps 0 free to mean that
      // there is no limit.
      o.baud = static_cast<long>(ParseNumber(arg, need(), 50, 100000000));
    } else if (arg == "--flat-out") {
      o.flatOutBaud = static_cast<long>(ParseNumber(arg, need(), 50, 100000000));
    } else if (arg == "--noise") {
      o.noise = ParseNumber(arg, need(), 0, 1);
    } else if (arg == "--seed") {
      // The upper bound is the largest uint32_t, which a double holds exactly, so the cast cannot
      // go out of range.
      o.seed = static_cast<uint32_t>(ParseNumber(arg, need(), 0, 4294967295.0));
    } else if (arg == "--record") {
      o.record = need();
    } else if (arg == "--replay") {
      o.replay = need();
    } else if (arg == "--loop") {
      o.loop = true;
    } else if (arg == "--duration") {
      o.duration = ParseNumber(arg, need(), 0, 1e9);
    } else if (arg == "--capture") {
      o.capture = need();
    } else if (arg == "--verbose") {
      o.verbose = true;
    } else if (arg == "--version") {
      std::printf("kq-sim %s\n", KQ_VERSION);
      std::exit(0);
    } else if (sim::IsSensorOption(arg)) {
      // The sensor options report a bad value as a returned text, where an empty one means
      // success; it is turned into a usage error here like the others.
      if (const std::string e = sim::ApplySensorOption(arg, need(), &o.sensor); !e.empty())
        UsageError(e);
    } else {
      UsageError("unknown option '" + arg + "'");
    }
  }
  if (o.loop && o.replay.empty()) UsageError("--loop needs --replay");
  if (!o.capture.empty()) {
    // The capture gets its length from --duration alone, so the default of 0 cannot be used, and
    // neither can an explicit 0.
    if (o.duration <= 0) UsageError("--capture needs --duration");
    // The first option in this list that was given is the one named in the message. --loop needs
    // no entry, since the check above already ties it to --replay.
    for (const auto& [given, name] :
         {std::pair{!o.replay.empty(), "--replay"}, std::pair{o.flatOutBaud > 0, "--flat-out"},
          std::pair{o.baud > 0, "--baud"}, std::pair{!o.link.empty(), "--link"},
          std::pair{!o.record.empty(), "--record"}}) {
      if (given) UsageError(std::string(name) + " needs a terminal; --capture has none");
    }
  }
  return o;
}

// Seconds on the monotonic clock, which setting the date does not move. The start time handed to
// SimLoop and the clock handed to Run both come from here, so they can be compared.
double Now() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Reads the first bytes of the replay file while they are there without waiting, so that a
// file that is no capture it can play is refused before the device is offered. A pipe
// without a writer is left to the loop, where a signal still ends the wait.
void ReadReplayStart(sim::ReplaySource& replay) {
  while (!replay.known() && !replay.done()) {
    pollfd p{replay.fd(), POLLIN, 0};
    // A timeout of 0 makes poll return at once. Anything but 1 means that nothing is waiting or
    // that poll failed, and the rest of the reading is left to the loop. A hang-up counts as an
    // event too, so the end of a pipe reaches Read.
    if (::poll(&p, 1, 0) != 1) return;
    // Read takes the time in whole microseconds: 1.5 s is passed as 1500000.
    replay.Read(static_cast<int64_t>(Now() * 1e6));
  }
}

// Builds the module's configuration for both --capture and the terminal run, so the same options
// describe the same module in either. It starts from what the sensor options filled in and then
// sets the fields that come from the general options.
sim::SimConfig ConfigOf(const Options& opt) {
  sim::SimConfig config = opt.sensor;
  config.model = opt.model;
  config.rateHz = opt.rate;
  config.autoGroups = opt.autoGiven ? opt.autoGroups : sim::DefaultGroups(opt.model);
  config.seed = opt.seed;
  return config;
}

// Wall-clock time in milliseconds for the capture header, where a date is wanted; intervals are
// measured with Now instead. The nanoseconds are rounded down, so 999999999 ns adds 999 ms.
int64_t UtcMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// --capture: the run written to a new file, no terminal.
int WriteCapture(const Options& opt) {
  // The x makes fopen fail when the file exists, so an earlier capture is not overwritten.
  std::FILE* file = std::fopen(opt.capture.c_str(), "wbx");
  if (file == nullptr) {
    std::fprintf(stderr, "kq-sim: cannot write %s: %s\n", opt.capture.c_str(), strerror(errno));
    return 1;
  }
  sim::SimModule module(ConfigOf(opt));
  sim::ByteNoise noise(opt.noise, opt.seed);
  kq::CaptureHeader header;
  header.model = std::string(kq::ModuleModelText(opt.model));
  header.startUtcMs = UtcMs();
  sim::CaptureRunCounts counts;
  // Set by the callback below, which also returns it to tell the writer whether the bytes went
  // out. A short fwrite counts as a failure.
  bool written = true;
  const std::string refused = sim::WriteSimulatedCapture(
      module, opt.duration, header, opt.noise > 0 ? &noise : nullptr,
      [&](std::span<const uint8_t> bytes) {
        written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return written;
      },
      &counts);
  // fclose writes out what stdio still holds, so a full disk may show up here first; the run
  // counts as written just when this succeeds as well.
  if (std::fclose(file) != 0) written = false;
  if (!refused.empty() || !written) {
    std::fprintf(stderr, "kq-sim: cannot write %s: %s\n", opt.capture.c_str(),
                 refused.empty() ? strerror(errno) : refused.c_str());
    return 1;
  }
  std::fprintf(stderr, "kq-sim: %s: %llu samples over %g s, %llu bytes of %s output\n",
               opt.capture.c_str(), static_cast<unsigned long long>(counts.samples),
               opt.duration, static_cast<unsigned long long>(counts.bytes),
               header.model.c_str());
  return 0;
}

}  // namespace

// Opens things in an order that lets a failure end the run early: the replay and record files come
// before the terminal, and the device path is printed once the terminal and the link exist. A host
// program that reads the path can thus open either at once. Failures along the way return 1.
int main(int argc, char** argv) {
  const Options opt = ParseOptions(argc, argv);
  if (!opt.capture.empty()) return WriteCapture(opt);

  // Signals arrive through a descriptor, so the loop ends cleanly and removes the link.
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGINT);
  sigaddset(&mask, SIGTERM);
  sigaddset(&mask, SIGHUP);
  // signalfd delivers signals that are blocked; unblocked, they would end the process by default
  // and leave the link behind. Blocking them before the set-up also keeps a signal that arrives
  // meanwhile pending, to be read from sigFd later.
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  const int sigFd = ::signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
  ::signal(SIGPIPE, SIG_IGN);

  std::string error;
  sim::ReplaySource replay;
  if (!opt.replay.empty()) {
    if (!replay.Open(opt.replay, opt.loop, &error)) {
      std::fprintf(stderr, "kq-sim: %s\n", error.c_str());
      return 1;
    }
    ReadReplayStart(replay);
    // The first bytes can show a fault that opening the file did not, so the error is asked for
    // again before a device is offered.
    if (!replay.error().empty()) {
      std::fprintf(stderr, "kq-sim: %s\n", replay.error().c_str());
      return 1;
    }
    if (opt.verbose && replay.isCapture()) {
      const kq::CaptureHeader& h = replay.header();
      std::fprintf(stderr, "kq-sim: %s: capture of %s at %s\n", opt.replay.c_str(),
                   h.model.empty() ? "no model" : h.model.c_str(), kq::CaptureLineText(h).c_str());
    }
  }
  std::FILE* record = nullptr;
  if (!opt.record.empty()) {
    // Unlike --capture, this empties an existing file and writes over it.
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
  // link is declared after pty and so is destroyed first: the symbolic link goes while the
  // terminal it points to is still there.
  if (!opt.link.empty() && !link.Make(opt.link, pty.slavePath(), &error)) {
    std::fprintf(stderr, "kq-sim: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", pty.slavePath().c_str());
  // Standard output is buffered in full when it is a pipe, and the program now keeps running, so
  // without the flush a host program would wait for the path.
  std::fflush(stdout);

  sim::SimModule module(ConfigOf(opt));

  sim::LoopSettings settings;
  // --replay wins over --flat-out, which then just gives the line speed: with --replay and
  // --flat-out 9600 the source is kReplay and lineBaud is 9600.
  settings.source = !opt.replay.empty()   ? sim::OutputSource::kReplay
                    : opt.flatOutBaud > 0 ? sim::OutputSource::kFlatOut
                                          : sim::OutputSource::kSimulated;
  // With both options given, the --flat-out speed is used and --baud is ignored.
  settings.lineBaud = opt.flatOutBaud > 0 ? opt.flatOutBaud : opt.baud;
  const bool replaying = settings.source == sim::OutputSource::kReplay;
  settings.durationS = opt.duration;
  settings.noise = opt.noise;
  settings.seed = opt.seed;
  settings.verbose = opt.verbose;
  // The replay source is passed for a replay and is null otherwise; record is null without
  // --record.
  sim::SimLoop loop(settings, module, pty, replaying ? &replay : nullptr, record, Now());
  const int status = loop.Run(sigFd, Now);
  // The file was opened here and is closed here, after the loop that was given it has ended.
  if (record != nullptr) std::fclose(record);
  // Returning, rather than calling exit, runs the destructors of the locals, and the one of link
  // is what removes the symbolic link.
  return status;
}
