// kq-sim as a program: started as a child process, read through its pseudo-terminal and
// decoded with our own decoder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "childprocess.h"
#include "decodedstream.h"
#include "protocol/capture.h"
#include "protocol/frames.h"
#include "protocol/hextext.h"
#include "protocol/modelprofile.h"

extern char** environ;

namespace kq {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A folder of the test's own, removed with everything in it when the test ends.
class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/kqsim-test-XXXXXX";
    if (const char* d = ::mkdtemp(tmpl)) path_ = d;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  fs::path operator/(const char* name) const { return path_ / name; }

 private:
  fs::path path_;
};

// A running kq-sim, stopped with SIGTERM when the test ends. Its standard error goes to
// errorFile when one is named.
class SimProcess {
 public:
  explicit SimProcess(std::vector<std::string> args, const std::string& errorFile = {})
      : child_(KQ_SIM_PATH, std::move(args), errorFile, SIGTERM),
        device_(child_.FirstLine()) {}  // the first line is the device path

  const std::string& device() const { return device_; }
  bool alive() const { return child_.alive(); }
  // The memory it holds (resident set), in kB; 0 when it cannot be read.
  long ResidentKb() const {
    std::ifstream status("/proc/" + std::to_string(child_.pid()) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
  }

  // SIGTERM and the exit status (-1 if it did not exit normally within 5 s).
  int Stop() {
    child_.Signal(SIGTERM);
    return Wait(5.0);
  }

  // The exit status once the process has ended by itself, -1 if not within the time.
  int Wait(double seconds) { return child_.Wait(seconds).value_or(-1); }

 private:
  test::ChildProcess child_;
  std::string device_;
};

// The host's end: the device opened raw; what it reads goes to decoded when that is set.
class Port {
 public:
  Port(const std::string& device, testing::DecodedStream* decoded) : decoded_(decoded) {
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ >= 0) {
      termios t{};
      ::tcgetattr(fd_, &t);
      ::cfmakeraw(&t);
      ::tcsetattr(fd_, TCSANOW, &t);
    }
  }
  ~Port() {
    if (fd_ >= 0) ::close(fd_);
  }
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  bool ok() const { return fd_ >= 0; }

  // Whether bytes wait to be read within the given time (they are left there).
  bool WaitReadable(double seconds) const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(seconds * 1000)) == 1 && (p.revents & POLLIN) != 0;
  }

  void Send(std::span<const uint8_t> bytes) {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads for the given time, or until done() is true; returns the bytes.
  std::vector<uint8_t> ReadFor(double seconds, const std::function<bool()>& done) {
    std::vector<uint8_t> all;
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline && !done()) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      uint8_t buf[10241];
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) continue;
      all.insert(all.end(), buf, buf + n);
      if (decoded_ != nullptr) decoded_->Feed({buf, static_cast<std::size_t>(n)});
    }
    return all;
  }

 private:
  int fd_ = -1;
  testing::DecodedStream* decoded_;
};

// kq-sim's exit status for a command line, its output thrown away (-1: it did not exit).
int ExitStatus(const std::string& args) {
  const std::string cmd = std::string(KQ_SIM_PATH) + " " + args + " >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A kq-sim started for the test, with its device open as the host opens it and what arrives
// decoded as the host decodes it.
class KqSim : public ::testing::Test {
 protected:
  // Starts kq-sim --model model args... and reads its device line.
  void Launch(const char* model, std::vector<std::string> args = {},
              const std::string& errorFile = {}) {
    model_ = ModuleModelFromText(model);
    args.insert(args.begin(), {"--model", model});
    sim_.emplace(std::move(args), errorFile);
    ASSERT_FALSE(sim_->device().empty()) << "kq-sim printed no device";
  }
  // Opens path (the device when empty) and decodes what comes, from now on.
  void Connect(const std::string& path = {}) {
    port_.reset();
    decoded_.emplace(model_);
    port_.emplace(path.empty() ? sim_->device() : path, &*decoded_);
    ASSERT_TRUE(port_->ok()) << "cannot open " << (path.empty() ? sim_->device() : path);
  }
  void Disconnect() { port_.reset(); }
  void Start(const char* model, std::vector<std::string> args = {}) {
    ASSERT_NO_FATAL_FAILURE(Launch(model, std::move(args)));
    ASSERT_NO_FATAL_FAILURE(Connect());
  }

  void Send(std::span<const uint8_t> bytes) { port_->Send(bytes); }
  void Send(const char* hex) { Send(ParseHexText(hex)); }
  std::vector<uint8_t> ReadFor(
      double seconds, const std::function<bool()>& done = [] { return false; }) {
    return port_->ReadFor(seconds, done);
  }
  // Reads until the decoder has reported a call starting with prefix, for at most 3 s.
  std::vector<std::string> ReadUntil(const char* prefix) {
    ReadFor(3.0, [&] { return !Calls(prefix).empty(); });
    return Calls(prefix);
  }
  // Bytes per second that arrive while reading for the given time.
  double ReadRate(double seconds) {
    const auto t0 = Clock::now();
    const double bytes = static_cast<double>(ReadFor(seconds).size());
    return bytes / std::chrono::duration<double>(Clock::now() - t0).count();
  }
  std::vector<std::string> Calls(const char* prefix) const { return decoded_->Calls(prefix); }
  const DecoderCounters& counters() const { return decoded_->counters(); }

  ModuleModel model_ = ModuleModel::kNone;
  std::optional<SimProcess> sim_;
  std::optional<testing::DecodedStream> decoded_;
  std::optional<Port> port_;
};

// kq-sim's exit status and what it wrote to standard output and error, for a command line.
test::Finished RunSim(const std::string& args) {
  return test::RunCommand(std::string(KQ_SIM_PATH) + " " + args + " 2>&1");
}

TEST_F(KqSim, HelpAndVersion) {
  const test::Finished help = RunSim("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* opt :
       {"--model", "--link", "--rate", "--auto", "--baud", "--flat-out", "--noise", "--seed",
        "--record", "--replay", "--loop", "--duration", "--capture", "--verbose", "--version",
        "--help", "--motion", "--face-rest", "--gyro-bias", "--gyro-arw",
        "--gyro-bias-instability", "--gyro-rrw", "--acc-bias", "--acc-scale", "--acc-noise",
        "--mag-hard", "--mag-soft", "--mag-field", "--mag-noise", "--acc-range", "--gyr-range",
        "--mag-range", "deg/sqrt(h)", "deg/h/sqrt(h)", "ug/sqrt(Hz)"}) {
    EXPECT_NE(help.out.find(opt), std::string::npos) << opt;
  }
  const test::Finished version = RunSim("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "kq-sim " KQ_VERSION "\n");
}

// A bad command line: exit status 2 and one line that names the fault.
TEST_F(KqSim, BadCommandLine) {
  for (const char* args : {"--model kq620", "--rate x", "--noise 2", "--bogus", "--loop"}) {
    EXPECT_EQ(ExitStatus(args), 2) << args;
  }
  struct Case {
    const char* args;
    const char* says;
  };
  const Case cases[] = {
      {"--gyro-arw x", "invalid value for --gyro-arw: 'x' (one number for every axis or three"},
      {"--mag-hard=1,2", "invalid value for --mag-hard: '1,2' (three numbers x,y,z"},
      {"--mag-soft 0,0,0,0,0,0,0,0,0", "not singular"},
      {"--motion spin", "(default, still, tumble or six-face)"},
      {"--acc-range 2.5", "a whole number 1 to 65535"},
      {"--mag-field", "--mag-field needs a value"},
      {"--capture x.kqcap", "--capture needs --duration"},
      {"--capture x.kqcap --duration 1 --flat-out 115200", "--flat-out needs a terminal"},
      {"--capture x.kqcap --duration 1 --replay y", "--replay needs a terminal"},
  };
  for (const Case& c : cases) {
    const test::Finished f = RunSim(c.args);
    EXPECT_EQ(f.status, 2) << c.args;
    EXPECT_NE(f.out.find(c.says), std::string::npos) << c.args << ": " << f.out;
    EXPECT_NE(f.out.find("Try 'kq-sim --help'"), std::string::npos) << f.out;
  }
}

// The names of the profiled models of a frame family (any family when kNone).
std::vector<const char*> ModelTexts(FrameFamily family = FrameFamily::kNone) {
  std::vector<const char*> names;
  for (const ModelProfile& p : ModelProfiles()) {
    if (family == FrameFamily::kNone || p.frames == family) names.push_back(p.modelText.data());
  }
  return names;
}

class EachModel : public KqSim, public ::testing::WithParamInterface<const char*> {};

// kq-sim --model M --rate 200 streams frames our decoder accepts with no failure, of every
// group the model's profile names and no other.
TEST_P(EachModel, StreamDecodesCleanly) {
  ASSERT_NO_FATAL_FAILURE(Start(GetParam(), {"--rate", "200"}));
  ReadFor(1.0);
  const DecoderCounters& c = counters();
  EXPECT_GT(c.framesAccepted, 100u);
  EXPECT_EQ(c.sumFailures, 0u);
  EXPECT_EQ(c.tailFailures, 0u);
  EXPECT_EQ(c.shortFrames, 0u);
  EXPECT_EQ(c.unknownTypes, 0u);
  const uint32_t groups = ProfileOf(model_)->outputGroups;
  EXPECT_FALSE(Calls("euler").empty());
  EXPECT_EQ(Calls("triple 2").empty(), (groups & kOutAcc) == 0);
  EXPECT_EQ(Calls("triple 3").empty(), (groups & kOutGyr) == 0);
  EXPECT_EQ(Calls("triple 4").empty(), (groups & kOutMag) == 0);
  EXPECT_EQ(Calls("quat").empty(), (groups & kOutQuat) == 0);
  EXPECT_EQ(sim_->Stop(), 0);
}

class Each5AModel : public KqSim, public ::testing::WithParamInterface<const char*> {};

// A PID write, then a read: the FT_PID answer carries the gains written.
TEST_P(Each5AModel, PidWriteThenRead) {
  ASSERT_NO_FATAL_FAILURE(Start(GetParam(), {"--rate", "200"}));
  ReadFor(0.1);
  const PidGains gains = {1, 22, 333, 4444, 55555, 65535, 32768, 0, 7};
  Send(ParseHexText(PidWriteHexText(gains)));  // as Button2Click sends it
  Send("A502");                                // as Button1Click sends it
  EXPECT_EQ(ReadUntil("pid"),
            (std::vector<std::string>{"pid 1,22,333,4444,55555,65535,32768,0,7"}));
}

// The range query is answered with FT_RANGE: two values shown for KQ620, three for KQ630.
TEST_P(Each5AModel, RangeQuery) {
  ASSERT_NO_FATAL_FAILURE(Start(GetParam()));
  Send(ButtonCommandText(CommandButton::kBitBtn3, model_).c_str());
  const char* ranges[] = {"ranges 8,2000", "ranges 8,2000,4800"};
  EXPECT_EQ(ReadUntil("ranges"),
            (std::vector<std::string>{ranges[ProfileOf(model_)->rangeValueCount == 3]}));
}

INSTANTIATE_TEST_SUITE_P(Models, EachModel, ::testing::ValuesIn(ModelTexts()));
INSTANTIATE_TEST_SUITE_P(Models, Each5AModel,
                         ::testing::ValuesIn(ModelTexts(FrameFamily::kUpload)));

// A KQ10 stores a PID write but has no frame to answer a read with.
TEST_F(KqSim, Kq10PidReadGetsNoAnswer) {
  ASSERT_NO_FATAL_FAILURE(Start("KQ10", {"--auto", "none"}));
  Send(BuildPidWriteFrame({1, 2, 3, 4, 5, 6, 7, 8, 9}));
  Send(kPidReadRequest);
  EXPECT_TRUE(ReadFor(0.5).empty());
  Send("A5 51");  // Euler once
  ReadFor(2.0, [&] { return counters().framesAccepted > 0; });
  EXPECT_EQ(counters().framesAccepted, 1u);
}

TEST_F(KqSim, Kq630StatusQuery) {
  ASSERT_NO_FATAL_FAILURE(Start("KQ630", {"--rate", "200"}));
  Send("A5751A");
  EXPECT_EQ(ReadUntil("status"), (std::vector<std::string>{"status 3,3,2,200"}));
}

TEST_F(KqSim, Kq620StopAndStartOutput) {
  ASSERT_NO_FATAL_FAILURE(Start("KQ620"));
  ReadFor(0.2);
  Send("A5 75 1A");
  ReadFor(0.3);  // what was on the way
  const uint64_t before = counters().framesAccepted;
  ReadFor(0.3);
  EXPECT_EQ(counters().framesAccepted, before);
  Send("A5 45 EA");
  ReadFor(0.5);
  EXPECT_GT(counters().framesAccepted, before + 10);
}

// --noise 0.01 makes some frames fail their sum; nothing crashes and the stream goes on.
TEST_F(KqSim, NoiseCorruptsSomeFrames) {
  ASSERT_NO_FATAL_FAILURE(Start("KQ630", {"--rate", "200", "--noise", "0.01"}));
  ReadFor(1.5);
  EXPECT_GT(counters().sumFailures, 0u);
  EXPECT_GT(counters().framesAccepted, 500u);
  EXPECT_TRUE(sim_->alive());
  EXPECT_EQ(sim_->Stop(), 0);
}

// The other end closes and reopens the device: the simulator goes on, without stale bytes.
TEST_F(KqSim, SurvivesReopen) {
  ASSERT_NO_FATAL_FAILURE(Launch("KQ620", {"--rate", "200"}));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(Connect());
    const auto bytes = ReadFor(0.4);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], 0x5A);  // starts at a frame, not in the middle of stale output
    EXPECT_GT(counters().framesAccepted, 20u);
    EXPECT_EQ(counters().sumFailures, 0u);
    Disconnect();
    ::usleep(200000);  // closed for a while, with output going nowhere
  }
  EXPECT_TRUE(sim_->alive());
  EXPECT_EQ(sim_->Stop(), 0);
}

TEST_F(KqSim, LinkAndCleanExit) {
  ScratchDir dir;
  const fs::path link = dir / "ttyKQ";
  ASSERT_NO_FATAL_FAILURE(Launch("KQ620", {"--link", link.string()}));
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link).string(), sim_->device());
  ASSERT_NO_FATAL_FAILURE(Connect(link.string()));
  ReadFor(0.3);
  EXPECT_GT(counters().framesAccepted, 0u);
  Disconnect();
  EXPECT_EQ(sim_->Stop(), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

TEST_F(KqSim, RefusesToReplaceAFile) {
  ScratchDir dir;
  const fs::path file = dir / "not-a-link";
  std::ofstream(file) << "keep me";
  EXPECT_EQ(ExitStatus("--link " + file.string() + " --duration 1"), 1);
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "keep me");
}

// The records of a capture file: time and bytes of each, and its header.
struct CaptureRecords {
  CaptureHeader header;
  std::vector<std::pair<uint64_t, std::vector<uint8_t>>> records;
  bool whole = false;
};
CaptureRecords ReadCaptureFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  CaptureReader reader;
  reader.Feed(bytes);
  reader.Finish();
  CaptureRecords c;
  for (CaptureStatus s; (s = reader.Next()) != CaptureStatus::kNeedMore;) {
    if (s == CaptureStatus::kHeader) c.header = reader.header();
    if (s == CaptureStatus::kRecord) {
      const CaptureRecord& r = reader.record();
      c.records.emplace_back(r.timeUs, std::vector<uint8_t>(r.bytes.begin(), r.bytes.end()));
    }
    if (s == CaptureStatus::kEnd) c.whole = true;
    if (s == CaptureStatus::kEnd || s == CaptureStatus::kError) break;
  }
  return c;
}

// --capture: the range answer first, then one record per sample at its time on the
// schedule, the same for the same seed; a file already there is left alone.
TEST_F(KqSim, CaptureWritesTheRunOnItsSchedule) {
  ScratchDir dir;
  const std::string errors = " --gyro-arw 2 --mag-range 1000 --motion tumble --rate 50";
  for (const char* name : {"a.kqcap", "b.kqcap"}) {
    EXPECT_EQ(ExitStatus("--model KQ630 --duration 1 --capture " + (dir / name).string() + errors),
              0);
  }
  const CaptureRecords a = ReadCaptureFile(dir / "a.kqcap");
  EXPECT_TRUE(a.whole);
  EXPECT_EQ(a.header.model, "KQ630");
  ASSERT_EQ(a.records.size(), 51u);
  testing::DecodedStream first(ModuleModel::kKq630);
  first.Feed(a.records[0].second);
  EXPECT_EQ(first.Calls("ranges"), (std::vector<std::string>{"ranges 8,2000,1000"}));
  for (std::size_t i = 1; i < a.records.size(); ++i) {
    EXPECT_EQ(a.records[i].first, (i - 1) * 20000) << i;
    testing::DecodedStream d(ModuleModel::kKq630);
    d.Feed(a.records[i].second);
    EXPECT_EQ(d.counters().framesAccepted, 5u) << i;  // one frame of each group
  }
  EXPECT_EQ(ReadCaptureFile(dir / "b.kqcap").records, a.records);
  const fs::path taken = dir / "taken.kqcap";
  std::ofstream(taken) << "keep me";
  EXPECT_EQ(ExitStatus("--duration 1 --capture " + taken.string()), 1);
  EXPECT_EQ(fs::file_size(taken), 7u);
}

// --verbose tells of the reader, of each command and what it did, and of the end.
TEST_F(KqSim, VerboseLogsEachCommand) {
  ScratchDir dir;
  const fs::path log = dir / "stderr.txt";
  ASSERT_NO_FATAL_FAILURE(Launch("KQ620", {"--verbose", "--auto", "none"}, log.string()));
  ASSERT_NO_FATAL_FAILURE(Connect());
  Send("A5 35 DA A5 85 2A");
  EXPECT_FALSE(ReadUntil("ranges").empty());  // so both have been read
  EXPECT_EQ(sim_->Stop(), 0);
  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "kq-sim: reader connected");
  EXPECT_EQ(lines[1], "kq-sim: A5 35: unknown command, ignored");
  EXPECT_EQ(lines[2], "kq-sim: A5 85: ranges sent");
  EXPECT_EQ(lines[3], "kq-sim: signal 15, stopping");
  EXPECT_EQ(lines[4].rfind("kq-sim: KQ620 stopped; ", 0), 0u) << lines[4];
}

TEST_F(KqSim, RecordsReceivedBytes) {
  ScratchDir dir;
  const fs::path rec = dir / "received.bin";
  ASSERT_NO_FATAL_FAILURE(Start("KQ620", {"--record", rec.string()}));
  const std::vector<uint8_t> sent = ParseHexText("A5 45 EA 00 11 A5 02 FF");
  Send(sent);
  ReadFor(0.5);
  EXPECT_EQ(sim_->Stop(), 0);
  std::ifstream in(rec, std::ios::binary);
  const std::vector<uint8_t> got{std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>()};
  EXPECT_EQ(got, sent);
}

TEST_F(KqSim, ReplaysACapture) {
  ScratchDir dir;
  const fs::path cap = dir / "capture.bin";
  std::vector<uint8_t> stream;
  for (int i = 0; i < 50; ++i) {
    const auto f = BuildEulerFrame(static_cast<int16_t>(i * 100), 0, 0);
    stream.insert(stream.end(), f.begin(), f.end());
  }
  std::ofstream(cap, std::ios::binary)
      .write(reinterpret_cast<const char*>(stream.data()),
             static_cast<std::streamsize>(stream.size()));
  ASSERT_NO_FATAL_FAILURE(Start("KQ620", {"--replay", cap.string(), "--flat-out", "115200"}));
  const auto got = ReadFor(3.0, [&] { return counters().framesAccepted >= 50; });
  EXPECT_EQ(got, stream);
  EXPECT_FLOAT_EQ(decoded_->liveData().roll, 49.0f);
}

// Writes a KQ620 capture of one Euler frame (roll i) per record, record i at times[i] s.
std::vector<uint8_t> WriteCapture(const fs::path& path, const std::vector<double>& times) {
  CaptureHeader h;
  h.model = "KQ620";
  std::vector<uint8_t> file, stream;
  CaptureWriter w;
  EXPECT_EQ(w.AppendHeader(h, file), "");
  for (std::size_t i = 0; i < times.size(); ++i) {
    const auto f = BuildEulerFrame(static_cast<int16_t>(i * 100), 0, 0);
    w.AppendRecord(static_cast<uint64_t>(times[i] * 1e6), f, file);
    stream.insert(stream.end(), f.begin(), f.end());
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return stream;
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A capture goes out at its recorded pace: eleven frames over a recorded second do not all
// come at once (only a lower bound is checked; a loaded machine makes them later).
TEST_F(KqSim, ReplaysACaptureAtItsPace) {
  ScratchDir dir;
  const fs::path cap = dir / "run.kqcap";
  std::vector<double> times;
  for (int i = 0; i <= 10; ++i) times.push_back(3.0 + 0.1 * i);  // began 3 s after the start
  const std::vector<uint8_t> stream = WriteCapture(cap, times);
  ASSERT_NO_FATAL_FAILURE(Start("KQ620", {"--replay", cap.string()}));
  auto got = ReadFor(10.0, [&] { return counters().framesAccepted >= 1; });
  const auto first = Clock::now();
  const auto rest = ReadFor(10.0, [&] { return counters().framesAccepted >= 11; });
  const double took = std::chrono::duration<double>(Clock::now() - first).count();
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_EQ(got, stream);
  EXPECT_GT(took, 0.7);
  EXPECT_FLOAT_EQ(decoded_->liveData().roll, 10.0f);
}

// --flat-out (or --baud) paces a capture by the line instead: records 30 s apart come at once.
TEST_F(KqSim, LineOptionOverridesTheRecordedPace) {
  ScratchDir dir;
  const fs::path cap = dir / "run.kqcap";
  const std::vector<uint8_t> stream = WriteCapture(cap, {0, 30, 60});
  ASSERT_NO_FATAL_FAILURE(Start("KQ620", {"--replay", cap.string(), "--flat-out", "115200"}));
  EXPECT_EQ(ReadFor(10.0, [&] { return counters().framesAccepted >= 3; }), stream);
}

// A capture cut short replays its whole records with a warning; a corrupt one is refused.
// Both messages name the file and the byte offset.
TEST_F(KqSim, DamagedCaptures) {
  ScratchDir dir;
  const fs::path cap = dir / "cut.kqcap", log = dir / "stderr.txt";
  std::vector<uint8_t> stream = WriteCapture(cap, {0, 0.01, 0.02});
  fs::resize_file(cap, fs::file_size(cap) - 1);
  stream.resize(stream.size() * 2 / 3);
  ASSERT_NO_FATAL_FAILURE(Launch("KQ620", {"--replay", cap.string()}, log.string()));
  ASSERT_NO_FATAL_FAILURE(Connect());
  EXPECT_EQ(ReadFor(10.0, [&] { return counters().framesAccepted >= 2; }), stream);
  EXPECT_EQ(sim_->Stop(), 0);
  const std::string warned = FileText(log);
  EXPECT_NE(warned.find("kq-sim: warning: " + cap.string() + ": byte 85: the last record is cut"),
            std::string::npos)
      << warned;

  std::vector<uint8_t> bytes(32, 0);
  std::copy(kCaptureMagic.begin(), kCaptureMagic.end(), bytes.begin());
  bytes[8] = 2;  // version 2.0
  std::ofstream(cap, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const std::string cmd =
      std::string(KQ_SIM_PATH) + " --replay " + cap.string() + " >/dev/null 2>" + log.string();
  const int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_EQ(FileText(log).rfind("kq-sim: " + cap.string() + ": byte 8: format version 2.0", 0), 0u)
      << FileText(log);
}

// --replay reads the file as it plays. A pipe without a writer holds nothing up: the device
// is offered, a signal stops the wait; what a writer then puts in goes out while the pipe
// is still open.
TEST_F(KqSim, ReplaysAPipeAsItIsWritten) {
  ScratchDir dir;
  const fs::path fifo = dir / "stream.fifo", log = dir / "stderr.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    SimProcess idle({"--model", "KQ620", "--replay", fifo.string()}, log.string());
    ASSERT_FALSE(idle.device().empty()) << "no device while the pipe has no writer";
    EXPECT_EQ(idle.Stop(), 0) << FileText(log);
  }
  ASSERT_NO_FATAL_FAILURE(Launch("KQ620", {"--replay", fifo.string()}, log.string()));
  ASSERT_NO_FATAL_FAILURE(Connect());
  const int writer = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  const fs::path cap = dir / "run.kqcap";
  const std::vector<uint8_t> stream = WriteCapture(cap, {0, 0.01, 0.02});
  const std::string file = FileText(cap);
  ASSERT_EQ(::write(writer, file.data(), file.size()), static_cast<ssize_t>(file.size()));
  EXPECT_EQ(ReadFor(10.0, [&] { return counters().framesAccepted >= 3; }), stream);
  EXPECT_EQ(sim_->Stop(), 0) << FileText(log);
  ::close(writer);
}

// An endless stream replays in bounded memory; one that turns out bogus part-way ends the
// replay with the reader's message once the whole records before the fault are out, and the
// run with a failure.
TEST_F(KqSim, ReplaysAnEndlessStreamInBoundedMemory) {
  ScratchDir dir;
  const fs::path log = dir / "stderr.txt";
  ASSERT_NO_FATAL_FAILURE(
      Launch("KQ620", {"--replay", "/dev/zero", "--flat-out", "100000000"}, log.string()));
  ASSERT_NO_FATAL_FAILURE(Connect());
  std::size_t bytes = 0, zeros = 0;
  for (int round = 0; round < 10; ++round) {
    const std::vector<uint8_t> got = ReadFor(0.2);
    bytes += got.size();
    zeros += static_cast<std::size_t>(std::count(got.begin(), got.end(), 0));
    EXPECT_LT(sim_->ResidentKb(), 32 * 1024);
  }
  EXPECT_EQ(zeros, bytes);
  EXPECT_GT(bytes, 1u << 20);
  EXPECT_EQ(sim_->Stop(), 0) << FileText(log);

  // Two good records, then 64 MiB of zeros: a record of kind 0.
  const fs::path cap = dir / "bogus.kqcap";
  const std::vector<uint8_t> stream = WriteCapture(cap, {0, 0.01});
  const auto good = fs::file_size(cap);
  fs::resize_file(cap, good + (64u << 20));
  ASSERT_NO_FATAL_FAILURE(Launch("KQ620", {"--replay", cap.string()}, log.string()));
  ASSERT_NO_FATAL_FAILURE(Connect());
  EXPECT_EQ(ReadFor(10.0, [&] { return counters().framesAccepted >= 2; }), stream);
  EXPECT_EQ(sim_->Stop(), 1);
  EXPECT_NE(FileText(log).find("kq-sim: " + cap.string() + ": byte " + std::to_string(good) +
                               ": record kind 0x00 is unknown"),
            std::string::npos)
      << FileText(log);
}

// Flat-out at 115200 baud fills the line: about 11520 bytes per second, all of them frames.
TEST_F(KqSim, FlatOutFillsTheLine) {
  ASSERT_NO_FATAL_FAILURE(Start("KQ630", {"--flat-out", "115200"}));
  ReadFor(0.3);
  const double rate = ReadRate(1.0);
  EXPECT_GT(rate, 11520 * 0.6);  // lenient below: a loaded machine may starve either side
  EXPECT_LT(rate, 11520 * 1.15);
  EXPECT_EQ(counters().sumFailures, 0u);
}

// The counts of kq-sim's last line ("kq-sim: KQ630 stopped; 12 frames generated, 34 bytes
// sent, ...") by name: {"frames generated", 12}, {"bytes sent", 34}, ...
std::map<std::string, uint64_t> SummaryCounts(const std::string& text) {
  std::map<std::string, uint64_t> counts;
  const std::size_t at = text.rfind("stopped; ");
  if (at == std::string::npos) return counts;
  std::istringstream items(text.substr(at + 9, text.find('\n', at) - at - 9));
  for (std::string item; std::getline(items, item, ',');) {
    std::istringstream words(item);
    uint64_t n = 0;
    std::string name, word;
    words >> n;
    while (words >> word) name += (name.empty() ? "" : " ") + word;
    counts[name] = n;
  }
  return counts;
}

// A reader that closes the device with bytes still on the line never got them: kq-sim counts
// them as discarded, not sent, so "bytes sent" is what the readers read. The first close is
// seen by the running loop, the second only as kq-sim stops.
TEST_F(KqSim, BytesLeftUnreadAreNotCountedAsSent) {
  ScratchDir dir;
  const fs::path log = dir / "stderr.txt";
  ASSERT_NO_FATAL_FAILURE(Launch("KQ630", {"--flat-out", "100000000", "--verbose"}, log.string()));
  uint64_t read = 0;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(Connect());
    read += ReadFor(0.2).size();
    ASSERT_TRUE(port_->WaitReadable(3.0));  // the line is not empty
    Disconnect();
    if (round > 0) break;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (FileText(log).find("reader gone") == std::string::npos && Clock::now() < deadline)
      ::usleep(10000);
  }
  EXPECT_EQ(sim_->Stop(), 0);
  const std::string text = FileText(log);
  const auto counts = SummaryCounts(text);
  ASSERT_EQ(counts.count("bytes sent"), 1u) << text;
  EXPECT_EQ(counts.at("bytes sent"), read) << text;
  EXPECT_GT(counts.at("bytes discarded unread"), 0u) << text;
  // Each departure is told with what it left.
  uint64_t told = 0;
  for (std::size_t at = 0; (at = text.find("reader gone, ", at)) != std::string::npos; ++at)
    told += std::stoull(text.substr(at + 13));
  EXPECT_EQ(told, counts.at("bytes discarded unread")) << text;
}

// --baud caps the normal output at the line's rate: 200 samples of five frames (about
// 11.4 kB/s) do not fit 9600 baud, so the line runs full and whole samples are dropped.
TEST_F(KqSim, BaudLimitsTheOutput) {
  ASSERT_NO_FATAL_FAILURE(Start("KQ630", {"--rate", "200", "--baud", "9600"}));
  ReadFor(0.3);
  EXPECT_LT(ReadRate(1.0), 960 * 1.15);
  EXPECT_EQ(counters().sumFailures, 0u);
  // The queue stays short, so an answer is not stuck behind seconds of old output.
  Send("A5852A");
  const auto asked = Clock::now();
  EXPECT_FALSE(ReadUntil("ranges").empty());
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - asked).count(), 0.5);
}

TEST_F(KqSim, DurationEndsTheRun) {
  ASSERT_NO_FATAL_FAILURE(Launch("KQ10", {"--duration", "0.5"}));
  EXPECT_EQ(sim_->Wait(5.0), 0);
}

}  // namespace
}  // namespace kq
