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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "protocol/frames.h"
#include "protocol/hextext.h"
#include "protocol/streamdecoder.h"
#include "recordingsink.h"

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

// A running kq-sim, stopped with SIGTERM when the test ends.
class SimProcess {
 public:
  explicit SimProcess(std::vector<std::string> args) {
    args.insert(args.begin(), KQ_SIM_PATH);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    if (::posix_spawn(&pid_, KQ_SIM_PATH, &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    stdout_ = out[0];
    // The first line is the device path.
    std::string line;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      pollfd p{stdout_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char c;
      if (::read(stdout_, &c, 1) != 1) break;
      if (c == '\n') {
        device_ = line;
        break;
      }
      line.push_back(c);
    }
  }
  ~SimProcess() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (stdout_ >= 0) ::close(stdout_);
  }
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  const std::string& device() const { return device_; }
  bool alive() const { return pid_ > 0 && ::kill(pid_, 0) == 0 && !waited_; }

  // SIGTERM and the exit status (-1 if it did not exit normally within 5 s).
  int Stop() {
    ::kill(pid_, SIGTERM);
    return Wait(5.0);
  }

  // The exit status once the process has ended by itself, -1 if not within the time.
  int Wait(double seconds) {
    if (waited_) return -1;
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (Clock::now() < deadline) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      ::usleep(10000);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
  std::string device_;
  bool waited_ = false;
};

// The host's end: the device opened raw, its bytes decoded.
class Port {
 public:
  explicit Port(const std::string& device) {
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ >= 0) {
      termios t{};
      ::tcgetattr(fd_, &t);
      ::cfmakeraw(&t);
      ::tcsetattr(fd_, TCSANOW, &t);
    }
  }
  ~Port() { Close(); }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool ok() const { return fd_ >= 0; }

  void Send(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  template <std::size_t N>
  void Send(const std::array<uint8_t, N>& bytes) {
    Send(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }

  // Reads for the given time, or until done() is true; returns the bytes.
  template <typename Done>
  std::vector<uint8_t> ReadFor(double seconds, Done done) {
    std::vector<uint8_t> all;
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline && !done()) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      uint8_t buf[10241];
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) continue;
      all.insert(all.end(), buf, buf + n);
      if (decoder) decoder->DecodeIncoming(buf, static_cast<std::size_t>(n), model);
    }
    return all;
  }
  std::vector<uint8_t> ReadFor(double seconds) {
    return ReadFor(seconds, [] { return false; });
  }

  StreamDecoder* decoder = nullptr;
  ModuleModel model = ModuleModel::kNone;  // what decoder decodes as

 private:
  int fd_ = -1;
};

struct Host {
  testing::RecordingSink sink;
  StreamDecoder decoder{sink};
  ModuleModel model;
  explicit Host(ModuleModel m) : model(m) {}
  std::vector<std::string> Calls(const char* prefix) const {
    std::vector<std::string> out;
    for (const auto& c : sink.calls) {
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    }
    return out;
  }
};

TEST(KqSim, HelpDocumentsTheOptions) {
  const std::string cmd = std::string(KQ_SIM_PATH) + " --help";
  std::FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  EXPECT_EQ(::pclose(p), 0);
  for (const char* opt :
       {"--model", "--link", "--rate", "--auto", "--baud", "--flat-out", "--noise", "--seed",
        "--record", "--replay", "--loop", "--duration", "--verbose", "--help"}) {
    EXPECT_NE(text.find(opt), std::string::npos) << opt;
  }
}

TEST(KqSim, BadCommandLine) {
  for (const char* args : {" --model kq620", " --rate x", " --noise 2", " --bogus", " --loop"}) {
    const std::string cmd = std::string(KQ_SIM_PATH) + args + " 2>/dev/null";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args;
  }
}

class EachModel : public ::testing::TestWithParam<const char*> {};

// kq-sim --model M --rate 200 streams frames our decoder accepts with no failure.
TEST_P(EachModel, StreamDecodesCleanly) {
  const ModuleModel model = ModuleModelFromText(GetParam());
  SimProcess sim({"--model", GetParam(), "--rate", "200"});
  ASSERT_FALSE(sim.device().empty());
  Port port(sim.device());
  ASSERT_TRUE(port.ok());
  Host host(model);
  port.decoder = &host.decoder;
  port.model = host.model;
  port.ReadFor(1.0);
  const auto& c = host.decoder.counters;
  EXPECT_GT(c.framesAccepted, 100u);
  EXPECT_EQ(c.sumFailures, 0u);
  EXPECT_EQ(c.tailFailures, 0u);
  EXPECT_EQ(c.shortFrames, 0u);
  EXPECT_EQ(c.unknownTypes, 0u);
  EXPECT_FALSE(host.Calls("euler").empty());
  EXPECT_EQ(host.Calls("triple 4").empty(), model != ModuleModel::kKq630);
  EXPECT_EQ(host.Calls("triple 2").empty(), model == ModuleModel::kKq10);
  EXPECT_EQ(host.Calls("quat").empty(), model == ModuleModel::kKq10);
  EXPECT_EQ(sim.Stop(), 0);
}

class Each5AModel : public ::testing::TestWithParam<const char*> {};

// A PID write, then a read: the FT_PID answer carries the gains written.
TEST_P(Each5AModel, PidWriteThenRead) {
  const ModuleModel model = ModuleModelFromText(GetParam());
  SimProcess sim({"--model", GetParam(), "--rate", "200"});
  Port port(sim.device());
  ASSERT_TRUE(port.ok());
  Host host(model);
  port.decoder = &host.decoder;
  port.model = host.model;
  port.ReadFor(0.1);
  const PidGains gains = {1, 22, 333, 4444, 55555, 65535, 32768, 0, 7};
  port.Send(ParseHexText(PidWriteHexText(gains)));  // as Button2Click sends it
  port.Send(ParseHexText("A502"));                  // as Button1Click sends it
  port.ReadFor(3.0, [&] { return !host.Calls("pid").empty(); });
  EXPECT_EQ(host.Calls("pid"),
            (std::vector<std::string>{"pid 1,22,333,4444,55555,65535,32768,0,7"}));
}

// The range query is answered with FT_RANGE: two values shown for KQ620, three for KQ630.
TEST_P(Each5AModel, RangeQuery) {
  const ModuleModel model = ModuleModelFromText(GetParam());
  SimProcess sim({"--model", GetParam()});
  Port port(sim.device());
  ASSERT_TRUE(port.ok());
  Host host(model);
  port.decoder = &host.decoder;
  port.model = host.model;
  port.Send(ParseHexText("A5852A"));  // BitBtn3's text
  port.ReadFor(3.0, [&] { return !host.Calls("ranges").empty(); });
  EXPECT_EQ(host.Calls("ranges"),
            (std::vector<std::string>{model == ModuleModel::kKq630 ? "ranges 8,2000,4800"
                                                                   : "ranges 8,2000"}));
}

INSTANTIATE_TEST_SUITE_P(Models, EachModel, ::testing::Values("KQ10", "KQ620", "KQ630"));
INSTANTIATE_TEST_SUITE_P(Models, Each5AModel, ::testing::Values("KQ620", "KQ630"));

// A KQ10 stores a PID write but has no frame to answer a read with.
TEST(KqSim, Kq10PidReadGetsNoAnswer) {
  SimProcess sim({"--model", "KQ10", "--auto", "none"});
  Port port(sim.device());
  port.Send(BuildPidWriteFrame({1, 2, 3, 4, 5, 6, 7, 8, 9}));
  port.Send(kPidReadRequest);
  EXPECT_TRUE(port.ReadFor(0.5).empty());
  port.Send(ParseHexText("A5 51"));  // Euler once
  Host host(ModuleModel::kKq10);
  port.decoder = &host.decoder;
  port.model = host.model;
  port.ReadFor(2.0, [&] { return host.decoder.counters.framesAccepted > 0; });
  EXPECT_EQ(host.decoder.counters.framesAccepted, 1u);
}

TEST(KqSim, Kq630StatusQuery) {
  SimProcess sim({"--model", "KQ630", "--rate", "200"});
  Port port(sim.device());
  Host host(ModuleModel::kKq630);
  port.decoder = &host.decoder;
  port.model = host.model;
  port.Send(ParseHexText("A5751A"));
  port.ReadFor(3.0, [&] { return !host.Calls("status").empty(); });
  EXPECT_EQ(host.Calls("status"), (std::vector<std::string>{"status 3,3,2,200"}));
}

TEST(KqSim, Kq620StopAndStartOutput) {
  SimProcess sim({"--model", "KQ620"});
  Port port(sim.device());
  Host host(ModuleModel::kKq620);
  port.decoder = &host.decoder;
  port.model = host.model;
  port.ReadFor(0.2);
  port.Send(ParseHexText("A5 75 1A"));
  port.ReadFor(0.3);  // what was on the way
  const uint64_t before = host.decoder.counters.framesAccepted;
  port.ReadFor(0.3);
  EXPECT_EQ(host.decoder.counters.framesAccepted, before);
  port.Send(ParseHexText("A5 45 EA"));
  port.ReadFor(0.5);
  EXPECT_GT(host.decoder.counters.framesAccepted, before + 10);
}

// --noise 0.01 makes some frames fail their sum; nothing crashes and the stream goes on.
TEST(KqSim, NoiseCorruptsSomeFrames) {
  SimProcess sim({"--model", "KQ630", "--rate", "200", "--noise", "0.01"});
  Port port(sim.device());
  Host host(ModuleModel::kKq630);
  port.decoder = &host.decoder;
  port.model = host.model;
  port.ReadFor(1.5);
  EXPECT_GT(host.decoder.counters.sumFailures, 0u);
  EXPECT_GT(host.decoder.counters.framesAccepted, 500u);
  EXPECT_TRUE(sim.alive());
  EXPECT_EQ(sim.Stop(), 0);
}

// The other end closes and reopens the device: the simulator goes on, without stale bytes.
TEST(KqSim, SurvivesReopen) {
  SimProcess sim({"--model", "KQ620", "--rate", "200"});
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Port port(sim.device());
    ASSERT_TRUE(port.ok());
    Host host(ModuleModel::kKq620);
    port.decoder = &host.decoder;
    port.model = host.model;
    const auto bytes = port.ReadFor(0.4);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], 0x5A);  // starts at a frame, not in the middle of stale output
    EXPECT_GT(host.decoder.counters.framesAccepted, 20u);
    EXPECT_EQ(host.decoder.counters.sumFailures, 0u);
    port.Close();
    ::usleep(200000);
  }
  EXPECT_TRUE(sim.alive());
  EXPECT_EQ(sim.Stop(), 0);
}

TEST(KqSim, LinkAndCleanExit) {
  ScratchDir dir;
  const fs::path link = dir / "ttyKQ";
  SimProcess sim({"--model", "KQ620", "--link", link.string()});
  ASSERT_FALSE(sim.device().empty());
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link).string(), sim.device());
  {
    Port port(link.string());
    Host host(ModuleModel::kKq620);
    port.decoder = &host.decoder;
    port.model = host.model;
    port.ReadFor(0.3);
    EXPECT_GT(host.decoder.counters.framesAccepted, 0u);
  }
  EXPECT_EQ(sim.Stop(), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

TEST(KqSim, RefusesToReplaceAFile) {
  ScratchDir dir;
  const fs::path file = dir / "not-a-link";
  std::ofstream(file) << "keep me";
  const std::string cmd =
      std::string(KQ_SIM_PATH) + " --link " + file.string() + " --duration 1 >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "keep me");
}

TEST(KqSim, RecordsReceivedBytes) {
  ScratchDir dir;
  const fs::path rec = dir / "received.bin";
  SimProcess sim({"--model", "KQ620", "--record", rec.string()});
  Port port(sim.device());
  const std::vector<uint8_t> sent = ParseHexText("A5 45 EA 00 11 A5 02 FF");
  port.Send(sent);
  port.ReadFor(0.5);
  EXPECT_EQ(sim.Stop(), 0);
  std::ifstream in(rec, std::ios::binary);
  const std::vector<uint8_t> got{std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>()};
  EXPECT_EQ(got, sent);
}

TEST(KqSim, ReplaysACapture) {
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
  SimProcess sim({"--model", "KQ620", "--replay", cap.string(), "--flat-out", "115200"});
  Port port(sim.device());
  Host host(ModuleModel::kKq620);
  port.decoder = &host.decoder;
  port.model = host.model;
  const auto got = port.ReadFor(3.0, [&] { return host.decoder.counters.framesAccepted >= 50; });
  EXPECT_EQ(got, stream);
  EXPECT_FLOAT_EQ(host.decoder.liveData.roll, 49.0f);
}

// Flat-out at 115200 baud fills the line: about 11520 bytes per second, all of them frames.
TEST(KqSim, FlatOutFillsTheLine) {
  SimProcess sim({"--model", "KQ630", "--flat-out", "115200"});
  Port port(sim.device());
  Host host(ModuleModel::kKq630);
  port.decoder = &host.decoder;
  port.model = host.model;
  port.ReadFor(0.3);
  const uint64_t before = static_cast<uint64_t>(host.decoder.rxByteTotal);
  const auto t0 = Clock::now();
  port.ReadFor(1.0);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const double rate =
      static_cast<double>(static_cast<uint64_t>(host.decoder.rxByteTotal) - before) / seconds;
  EXPECT_GT(rate, 11520 * 0.6);  // lenient below: a loaded machine may starve either side
  EXPECT_LT(rate, 11520 * 1.15);
  EXPECT_EQ(host.decoder.counters.sumFailures, 0u);
}

// --baud caps the normal output at the line's rate: 200 samples of five frames (about
// 11.4 kB/s) do not fit 9600 baud, so the line runs full and whole samples are dropped.
TEST(KqSim, BaudLimitsTheOutput) {
  SimProcess sim({"--model", "KQ630", "--rate", "200", "--baud", "9600"});
  Port port(sim.device());
  Host host(ModuleModel::kKq630);
  port.decoder = &host.decoder;
  port.model = host.model;
  port.ReadFor(0.3);
  const auto before = host.decoder.rxByteTotal;
  const auto t0 = Clock::now();
  port.ReadFor(1.0);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  EXPECT_LT((host.decoder.rxByteTotal - before) / seconds, 960 * 1.15);
  EXPECT_EQ(host.decoder.counters.sumFailures, 0u);
  // The queue stays short, so an answer is not stuck behind seconds of old output.
  port.Send(ParseHexText("A5852A"));
  const auto asked = Clock::now();
  port.ReadFor(3.0, [&] { return !host.Calls("ranges").empty(); });
  EXPECT_FALSE(host.Calls("ranges").empty());
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - asked).count(), 0.5);
}

TEST(KqSim, DurationEndsTheRun) {
  SimProcess sim({"--model", "KQ10", "--duration", "0.5"});
  ASSERT_FALSE(sim.device().empty());
  EXPECT_EQ(sim.Wait(5.0), 0);
}

}  // namespace
}  // namespace kq
