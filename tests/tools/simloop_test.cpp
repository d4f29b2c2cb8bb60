// kq-sim's loop driven at chosen times: a fake clock, a real pseudo-terminal whose other end
// the test holds, and no waiting. What it writes is decoded as the host decodes it.
#include "simloop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "decodedstream.h"
#include "fakeclock.h"
#include "protocol/capture.h"
#include "protocol/frames.h"
#include "ptyport.h"
#include "replaysource.h"
#include "simmodule.h"

namespace kq::sim {
namespace {

// The terminal, and the host's end of it: open (a reader connected) or not.
class Line {
 public:
  Line() { EXPECT_TRUE(pty.Open(&error)) << error; }
  ~Line() { Hang(); }
  void Connect() {
    reader_ = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(reader_, 0);
    termios t{};
    ::tcgetattr(reader_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(reader_, TCSANOW, &t);
  }
  void Hang() {
    if (reader_ >= 0) ::close(reader_);
    reader_ = -1;
  }
  // What the loop has written so far and the reader has not taken.
  std::vector<uint8_t> Take() {
    std::vector<uint8_t> all;
    uint8_t buf[4096];
    for (ssize_t n; reader_ >= 0 && (n = ::read(reader_, buf, sizeof buf)) > 0;)
      all.insert(all.end(), buf, buf + n);
    return all;
  }

  PtyPort pty;
  std::string error;

 private:
  int reader_ = -1;
};

double Seconds(const test::FakeClock& clock) { return static_cast<double>(clock.ms) / 1000.0; }

// Turns of the loop every millisecond from the clock's time up to `until` seconds, what
// was written taken by the reader (and decoded) after each.
std::vector<uint8_t> Turn(SimLoop& loop, test::FakeClock& clock, Line& line, double until,
                          testing::DecodedStream* decoded = nullptr) {
  std::vector<uint8_t> all;
  for (; Seconds(clock) <= until + 1e-9; ++clock.ms) {
    loop.Step(Seconds(clock));
    loop.Exchange(false, true, Seconds(clock));
    const std::vector<uint8_t> got = line.Take();
    if (decoded != nullptr) decoded->Feed(got);
    all.insert(all.end(), got.begin(), got.end());
  }
  return all;
}

SimConfig Module(ModuleModel model, double rateHz) {
  return {.model = model, .rateHz = rateHz, .autoGroups = DefaultGroups(model)};
}

// The simulated module's output: one sample per period while a reader is there, whole
// samples dropped when the line of --baud cannot carry them, the line filled flat out.
TEST(SimLoop, PacesTheOutput) {
  const struct {
    const char* name;
    ModuleModel model;
    double rateHz;
    OutputSource source;
    long baud;
    uint64_t minFrames, maxFrames;  // over a second
    std::size_t minBytes, maxBytes;
    bool drops;
  } cases[] = {
      // A sample at 0 and one every 10 ms, each of Euler, acc, gyro and quaternion frames.
      {"KQ620 at 100 Hz", ModuleModel::kKq620, 100, OutputSource::kSimulated, 0, 404, 404, 0,
       SIZE_MAX, false},
      {"KQ10 at 200 Hz", ModuleModel::kKq10, 200, OutputSource::kSimulated, 0, 201, 201, 0,
       SIZE_MAX, false},
      // 200 samples of five frames (11 kB/s) into 960 bytes a second, after the 64-byte
      // burst a line starts with; the rest is dropped in whole samples.
      {"KQ630 at 200 Hz on 9600 baud", ModuleModel::kKq630, 200, OutputSource::kSimulated, 9600, 85,
       93, 1024, 1024, true},
      // Flat out: 11,520 bytes a second after a 20 ms burst, all in whole frames but the last.
      {"KQ630 flat out at 115200 baud", ModuleModel::kKq630, 100, OutputSource::kFlatOut, 115200,
       1030, 1068, 11750, 11750, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Line line;
    line.Connect();
    test::FakeClock clock;
    SimModule module(Module(c.model, c.rateHz));
    LoopSettings settings;
    settings.source = c.source;
    settings.lineBaud = c.baud;
    SimLoop loop(settings, module, line.pty, nullptr, nullptr, Seconds(clock));
    testing::DecodedStream decoded(c.model);
    const std::vector<uint8_t> bytes = Turn(loop, clock, line, Seconds(clock) + 1.0, &decoded);
    EXPECT_GE(decoded.counters().framesAccepted, c.minFrames);
    EXPECT_LE(decoded.counters().framesAccepted, c.maxFrames);
    EXPECT_EQ(decoded.counters().sumFailures, 0u);
    EXPECT_GE(bytes.size(), c.minBytes);
    EXPECT_LE(bytes.size(), c.maxBytes);
    EXPECT_EQ(loop.counts().bytesSent, bytes.size());
    EXPECT_EQ(loop.counts().samplesDropped > 0, c.drops);
    EXPECT_FALSE(loop.finished());
  }
}

// Nobody on the line: nothing is written or queued, and a reader that comes gets fresh
// samples only.
TEST(SimLoop, WritesNothingWithoutAReader) {
  Line line;
  test::FakeClock clock;
  SimModule module(Module(ModuleModel::kKq10, 100));
  SimLoop loop(LoopSettings{}, module, line.pty, nullptr, nullptr, Seconds(clock));
  Turn(loop, clock, line, Seconds(clock) + 0.5);
  EXPECT_EQ(loop.counts().bytesSent, 0u);
  line.Connect();
  testing::DecodedStream decoded(ModuleModel::kKq10);
  Turn(loop, clock, line, Seconds(clock) + 0.1, &decoded);
  EXPECT_GE(decoded.counters().framesAccepted, 10u);
  EXPECT_LE(decoded.counters().framesAccepted, 11u);
}

// --duration ends the run at its time.
TEST(SimLoop, DurationEndsTheRun) {
  Line line;
  test::FakeClock clock;
  SimModule module(Module(ModuleModel::kKq620, 100));
  LoopSettings settings;
  settings.durationS = 0.25;
  SimLoop loop(settings, module, line.pty, nullptr, nullptr, Seconds(clock));
  loop.Step(Seconds(clock) + 0.249);
  EXPECT_FALSE(loop.finished());
  loop.Step(Seconds(clock) + 0.25);
  EXPECT_TRUE(loop.finished());
  EXPECT_EQ(loop.exitStatus(), 0);
}

// A replayed capture at its recorded pace: each record written when its time after the
// first has passed on the replay's clock, which stands still while no reader is there.
TEST(SimLoop, ReplaysACaptureAtItsPace) {
  const std::string path = ::testing::TempDir() + "simloop_test.kqcap";
  const std::vector<double> times = {2.0, 2.1, 2.5};  // the first record 2 s after the start
  {
    CaptureHeader h;
    h.model = "KQ620";
    std::vector<uint8_t> file;
    CaptureWriter w;
    w.AppendHeader(h, file);
    for (std::size_t i = 0; i < times.size(); ++i)
      w.AppendRecord(static_cast<uint64_t>(times[i] * 1e6),
                     BuildEulerFrame(static_cast<int16_t>(i * 100), 0, 0), file);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
  }
  Line line;
  test::FakeClock clock;
  SimModule module(Module(ModuleModel::kKq620, 100));
  ReplaySource replay;
  std::string error;
  ASSERT_TRUE(replay.Open(path, false, &error)) << error;
  LoopSettings settings;
  settings.source = OutputSource::kReplay;
  SimLoop loop(settings, module, line.pty, &replay, nullptr, Seconds(clock));
  const double t0 = Seconds(clock);
  Turn(loop, clock, line, t0 + 3.0);  // no reader: the replay waits
  line.Connect();
  const struct {
    double after;  // seconds since the reader came
    std::size_t frames;
  } steps[] = {{0.0, 1}, {0.099, 1}, {0.1, 2}, {0.499, 2}, {0.5, 3}, {2.0, 3}};
  testing::DecodedStream decoded(ModuleModel::kKq620);
  const double connected = Seconds(clock);
  for (const auto& s : steps) {
    SCOPED_TRACE(s.after);
    Turn(loop, clock, line, connected + s.after, &decoded);
    EXPECT_EQ(decoded.counters().framesAccepted, s.frames);
  }
  EXPECT_TRUE(replay.done());
  EXPECT_DOUBLE_EQ(loop.Step(Seconds(clock)), SimLoop::kMaxWaitS);  // nothing left to wait for
  std::remove(path.c_str());
}

// A plain byte file goes out at 115200 baud when no line is named: 11,520 bytes a second
// after the line's first 20 ms; once it is all out the loop waits its longest.
TEST(SimLoop, ReplaysPlainBytesAtTheDefaultLine) {
  const std::string path = ::testing::TempDir() + "simloop_test.bin";
  std::vector<uint8_t> file(20000);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  Line line;
  line.Connect();
  test::FakeClock clock;
  SimModule module(Module(ModuleModel::kKq620, 100));
  ReplaySource replay;
  std::string error;
  ASSERT_TRUE(replay.Open(path, false, &error)) << error;
  replay.Read(0);  // the first bytes, as kq-sim reads them before it offers the device
  LoopSettings settings;
  settings.source = OutputSource::kReplay;
  SimLoop loop(settings, module, line.pty, &replay, nullptr, Seconds(clock));
  const double t0 = Seconds(clock);
  std::vector<uint8_t> got = Turn(loop, clock, line, t0 + 1.0);
  EXPECT_EQ(got.size(), 11750u);
  const std::vector<uint8_t> rest = Turn(loop, clock, line, t0 + 2.0);
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_EQ(got, file);
  EXPECT_TRUE(replay.done());
  EXPECT_DOUBLE_EQ(loop.Step(Seconds(clock)), SimLoop::kMaxWaitS);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace kq::sim
