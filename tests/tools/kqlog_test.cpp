// kq-log as a program: started as a child process against kq-sim on its pseudo-terminal, and
// against a real mosquitto; what it leaves behind is read back with our own capture reader
// and decoder, what it publishes with a subscriber.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "brokerfixture.h"
#include "childprocess.h"
#include "protocol/capture.h"
#include "protocol/frames.h"
#include "protocol/streamdecoder.h"
#include "recordingsink.h"

extern char** environ;

namespace kq {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

const std::string kCsvHeader =
    "time (UTC),t (s),roll (deg),pitch (deg),yaw (deg),q0 (unitless; scalar),"
    "q1 (unitless),"
    "q2 (unitless),q3 (unitless),acc_x (counts),acc_y (counts),acc_z (counts),gyr_x (counts),"
    "gyr_y (counts),gyr_z (counts),mag_x (counts),mag_y (counts),mag_z (counts),model,"
    "dropped (frames),acc_x (g),acc_y (g),acc_z (g),gyr_x (deg/s),gyr_y (deg/s),"
    "gyr_z (deg/s),mag_x (uT),mag_y (uT),mag_z (uT)";
const std::string kTxtHeader =
    "RoLL   Pitch    Yaw      ACC_X   ACC_Y   ACC_Z   GYR_X   GYR_Y   GYR_Z   MAG_X   MAG_Y   "
    "MAG_Z";

// Waits for cond, polling, for at most `seconds`; whether it came true.
bool Until(const std::function<bool()>& cond, double seconds = 20) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (!cond()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The lines of a log, every one of them whole: ended by CR LF, nothing after the last.
Lines WholeLines(const fs::path& path) {
  const std::string text = FileText(path);
  Lines lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(text.substr(at, end - at));
  }
  EXPECT_EQ(at, text.size()) << path << " ends inside a line";
  return lines;
}

// The fields of a CSV line without quoted fields, empty ones too.
std::vector<std::string> Fields(const std::string& csvLine) {
  std::vector<std::string> fields(1);
  for (const char c : csvLine) {
    if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  return fields;
}

// A folder of the test's own, removed with everything in it when the test ends.
class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/kqlog-test-XXXXXX";
    if (const char* d = ::mkdtemp(tmpl)) path_ = d;
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, ec);
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// A program started for the test, standard error into a file; killed if still running when
// the test ends.
class Child : public test::ChildProcess {
 public:
  Child(const char* program, std::vector<std::string> args, fs::path errorFile)
      : ChildProcess(program, std::move(args), errorFile), errorFile_(std::move(errorFile)) {}
  std::string Errors() const { return FileText(errorFile_); }

 private:
  fs::path errorFile_;
};

// What a capture file holds: the bytes of its records, and how many records.
struct CaptureContents {
  CaptureHeader header;
  Bytes bytes;
  std::size_t records = 0;
  std::size_t lastRecordAt = 0;  // where the bytes of the last record begin
  bool whole = false;            // read to its end without an error
};

CaptureContents ReadCapture(const fs::path& path) {
  const std::string text = FileText(path);
  CaptureReader reader;
  reader.Feed({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  reader.Finish();
  CaptureContents c;
  for (;;) {
    const CaptureStatus s = reader.Next();
    if (s == CaptureStatus::kHeader) c.header = reader.header();
    if (s == CaptureStatus::kRecord) {
      c.lastRecordAt = c.bytes.size();
      c.bytes.insert(c.bytes.end(), reader.record().bytes.begin(), reader.record().bytes.end());
      ++c.records;
    }
    if (s == CaptureStatus::kEnd) c.whole = true;
    if (s == CaptureStatus::kEnd || s == CaptureStatus::kError || s == CaptureStatus::kNeedMore)
      break;
  }
  return c;
}

// The decoder's calls for a stream, as the window and kq-log decode it.
std::vector<std::string> Decoded(const Bytes& bytes, ModuleModel model) {
  testing::RecordingSink sink;
  StreamDecoder decoder(sink);
  decoder.DecodeIncoming(bytes, model);
  return sink.calls;
}
std::size_t CountCalls(const std::vector<std::string>& calls, const std::string& prefix) {
  return std::size_t(std::count_if(calls.begin(), calls.end(),
                                   [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

// A device name no other test process uses: the serial port's lock file is named after it.
std::string DeviceName() { return "ttyKQ" + std::to_string(::getpid()); }

class KqLog : public ::testing::Test {
 protected:
  // Starts kq-sim with args and returns its device path.
  std::string StartSim(std::vector<std::string> args) {
    sim_.emplace(KQ_SIM_PATH, std::move(args), dir_ / "sim.err");
    const std::string device = sim_->FirstLine();
    EXPECT_FALSE(device.empty()) << "kq-sim printed no device: " << sim_->Errors();
    return device;
  }
  Child& StartLog(std::vector<std::string> args) {
    log_.emplace(KQ_LOG_PATH, std::move(args), dir_ / "log.err");
    return *log_;
  }
  // kq-log's exit status for a command line that ends it at once, and its standard error.
  std::pair<int, std::string> Run(std::vector<std::string> args) {
    Child& log = StartLog(std::move(args));
    const std::optional<int> status = log.Wait(20);
    return {status.value_or(-2), log.Errors()};
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Stops kq-sim (SIGSTOP) and waits until what was on the line is in the CSV log `name`,
  // which then stops growing; its rows then, 0 when it went on growing.
  std::size_t PauseSimAndDrain(const std::string& name) {
    sim_->Signal(SIGSTOP);
    std::size_t rows = 0;
    const bool still = Until([&] {
      const std::size_t now = RowsIn(name);
      const bool same = now == rows;
      rows = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return same;
    });
    return still ? rows : 0;
  }
  // Rows of a CSV log written so far (the header not counted).
  std::size_t RowsIn(const std::string& name) const {
    const std::string text = FileText(dir_ / name);
    const auto n = std::size_t(std::count(text.begin(), text.end(), '\n'));
    return n > 0 ? n - 1 : 0;
  }

  ScratchDir dir_;
  std::optional<Child> sim_;
  std::optional<Child> log_;
};

TEST_F(KqLog, HelpAndVersion) {
  const auto [status, errors] = Run({"--help"});
  EXPECT_EQ(status, 0);
  std::FILE* p = ::popen((std::string(KQ_LOG_PATH) + " --help").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string help;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) help.append(buf, n);
  EXPECT_EQ(::pclose(p), 0);
  for (const char* text :
       {"--port", "--baud", "--model", "--csv", "--txt", "--capture", "--mqtt", "--topic", "--qos",
        "--batch", "--site", "--device", "--format", "--ha-discovery", "--duration",
        "--spool", "--spool-max", "--reconnect", "--send", "--version",
        "Exit status:", "  3  the port", "  4  a log or capture file", "  5  the broker"}) {
    EXPECT_NE(help.find(text), std::string::npos) << text;
  }
  p = ::popen((std::string(KQ_LOG_PATH) + " --version").c_str(), "r");
  ASSERT_NE(p, nullptr);
  const std::size_t n = std::fread(buf, 1, sizeof buf, p);
  EXPECT_EQ(::pclose(p), 0);
  EXPECT_EQ(std::string(buf, n).rfind("kq-log ", 0), 0u);
}

// Each refusal has its exit status and names what is wrong; nothing is created.
TEST_F(KqLog, RefusedCommandLinesAndPorts) {
  const std::string device = StartSim({"--model", "KQ620"});
  const std::string capture = Path("run.kqcap"), plain = Path("plain.bin"), taken = Path("taken");
  WriteFile(plain, {0x5A, 0x5A, 0x45});
  {
    std::vector<uint8_t> file;
    CaptureWriter().AppendHeader(CaptureHeader{}, file);
    WriteFile(capture, file);
  }
  WriteFile(taken, {'k', 'e', 'e', 'p'});
  const std::string csv = Path("new.csv");
  // Serial ports are locked by their file name: one of this process's own.
  const std::string missing = Path("missing/" + DeviceName());
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;
  } rows[] = {
      {{"--bogus"}, 2, "kq-log: Unknown option 'bogus'."},
      {{}, 2, "--port is required"},
      {{"--port", device, "extra"}, 2, "unexpected argument 'extra'"},
      {{"--port", device, "--baud", "fast"}, 2, "invalid value for --baud: 'fast'"},
      {{"--port", device, "--baud", "0"}, 2, "invalid value for --baud: '0'"},
      {{"--port", device, "--model", "KQ999"}, 2, "'KQ999' (KQ10, KQ620 or KQ630)"},
      {{"--port", device, "--duration", "-1"}, 2, "invalid value for --duration"},
      {{"--port", device, "--send", "0xA5"}, 2, "invalid value for --send: '0xA5'"},
      {{"--port", device, "--send", ""}, 2, "invalid value for --send"},
      {{"--port", device, "--csv", csv, "--txt", csv}, 2, "--csv and --txt name the same file"},
      {{"--port", capture, "--capture", capture}, 2, "--capture names the file of --port"},
      {{"--port", capture, "--send", "A5 45 EA"}, 2, "a replayed capture takes no commands"},
      {{"--port", device, "--speed", "2"}, 2, "--speed applies to a capture file"},
      {{"--port", device, "--qos", "1"}, 2, "--qos needs --mqtt"},
      {{"--port", device, "--mqtt", "localhost", "--qos", "2"}, 2, "invalid value for --qos"},
      {{"--port", device, "--mqtt", "localhost:99999"}, 2, "invalid value for --mqtt"},
      {{"--port", device, "--mqtt", "localhost", "--cert", "c.pem"}, 2, "--cert and --key"},
      {{"--port", missing, "--csv", csv},
       3,
       "kq-log: cannot open " + missing + ": No such file or directory"},
      {{"--port", plain, "--csv", csv},
       3,
       "kq-log: cannot open " + plain + ": byte 0: not a capture"},
      {{"--port", device, "--csv", taken},
       4,
       "kq-log: " + taken + " exists; kq-log never replaces a file"},
      {{"--port", device, "--capture", taken}, 4, taken + " exists"},
      {{"--port", device, "--txt", Path("missing/run.txt")},
       4,
       "the folder " + Path("missing") + " does not exist"},
  };
  for (const auto& r : rows) {
    std::string line;
    for (const auto& a : r.args) line += a + ' ';
    SCOPED_TRACE(line);
    const auto [status, errors] = Run(r.args);
    EXPECT_EQ(status, r.status);
    EXPECT_NE(errors.find(r.message), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(csv));
    EXPECT_EQ(FileText(taken), "keep");
  }
}

// A known stream from the simulator: the capture holds every byte of it, the CSV one row per
// Euler frame with its values, the TXT log one row per block read; SIGINT ends the run with
// every file whole and a summary that agrees with them.
TEST_F(KqLog, EveryByteAndEveryFrameOfAKnownStream) {
  constexpr int kSamples = 600;
  Bytes stream;
  for (int i = 0; i < kSamples; ++i) {
    for (const Bytes& f : {BuildAccFrame(int16_t(i), int16_t(-i), 1000),
                           BuildEulerFrame(int16_t(i * 10), int16_t(-i), int16_t(18000 - i))}) {
      stream.insert(stream.end(), f.begin(), f.end());
    }
  }
  WriteFile(dir_ / "stream.bin", stream);
  const std::string device =
      StartSim({"--model", "KQ630", "--replay", Path("stream.bin"), "--flat-out", "230400"});
  Child& log = StartLog({"--port", device, "--model", "KQ630", "--csv", Path("run.csv"), "--txt",
                         Path("run.txt"), "--capture", Path("run.kqcap")});
  ASSERT_TRUE(Until([&] { return RowsIn("run.csv") >= kSamples; })) << log.Errors();
  log.Signal(SIGINT);
  ASSERT_EQ(log.Wait(10), 0) << log.Errors();

  const CaptureContents capture = ReadCapture(dir_ / "run.kqcap");
  EXPECT_TRUE(capture.whole);
  EXPECT_EQ(capture.header.model, "KQ630");
  EXPECT_EQ(capture.header.baudRate, 115200u);
  EXPECT_TRUE(capture.bytes == stream) << capture.bytes.size() << " of " << stream.size();

  const Lines csv = WholeLines(dir_ / "run.csv");
  ASSERT_EQ(csv.size(), std::size_t(kSamples) + 1);
  EXPECT_EQ(csv[0], kCsvHeader);
  for (int i = 0; i < kSamples; ++i) {
    const std::vector<std::string> f = Fields(csv[std::size_t(i) + 1]);
    ASSERT_EQ(f.size(), 29u) << i;
    char angles[64];
    std::snprintf(angles, sizeof angles, "%.2f,%.2f,%.2f", i / 10.0, -i / 100.0,
                  (18000 - i) / 100.0);
    ASSERT_EQ(f[2] + ',' + f[3] + ',' + f[4], angles) << i;
    ASSERT_EQ(f[9] + ',' + f[10] + ',' + f[11],
              std::to_string(i) + ',' + std::to_string(-i) + ",1000")
        << i;
    ASSERT_EQ(f[18] + ',' + f[19], "KQ630,0") << i;
  }
  const Lines txt = WholeLines(dir_ / "run.txt");
  ASSERT_FALSE(txt.empty());
  EXPECT_EQ(txt[0], kTxtHeader);
  EXPECT_EQ(txt.size() - 1, capture.records);
  EXPECT_EQ(txt.back().substr(0, 13), "59.90        ");

  const std::string summary = log.Errors();
  for (const std::string& text : std::vector<std::string>{
           "kq-log: stopped by SIGINT after ", "(" + std::to_string(stream.size()) + " bytes)",
           "(" + std::to_string(kSamples) + " Euler)", "0 sum failures, 0 dropped",
           "csv " + Path("run.csv") + ": " + std::to_string(kSamples) + " rows",
           "txt " + Path("run.txt") + ": " + std::to_string(capture.records) + " rows",
           "capture " + Path("run.kqcap") + ": " + std::to_string(stream.size()) + " bytes"}) {
    EXPECT_NE(summary.find(text), std::string::npos) << text << "\n" << summary;
  }
}

// Through the simulator's line: no row holds a value before its frame has come, and the
// values in units take the module's range frame, else the ranges of --ranges, else none.
TEST_F(KqLog, CsvRowsGiveUnitsOnlyForKnownRanges) {
  Bytes stream;
  for (const Bytes& f :
       {BuildEulerFrame(100, 200, 300), BuildAccFrame(4096, 0, -4096), BuildEulerFrame(1, 2, 3),
        BuildQuatFrame(10000, 0, 0, 0), BuildGyrFrame(164, 0, 0), BuildEulerFrame(4, 5, 6),
        BuildRangeFrame(std::vector<uint16_t>{16, 2000, 4900}), BuildMagFrame(328, 0, 0),
        BuildEulerFrame(7, 8, 9)}) {
    stream.insert(stream.end(), f.begin(), f.end());
  }
  WriteFile(dir_ / "stream.bin", stream);
  const std::string device =
      StartSim({"--model", "KQ630", "--replay", Path("stream.bin"), "--flat-out", "230400"});
  Child& log = StartLog(
      {"--port", device, "--model", "KQ630", "--csv", Path("run.csv"), "--ranges", "8,,1000"});
  ASSERT_TRUE(Until([&] { return RowsIn("run.csv") >= 4; })) << log.Errors();
  log.Signal(SIGINT);
  ASSERT_EQ(log.Wait(10), 0) << log.Errors();

  const std::string file = FileText(Path("run.csv"));
  const Lines csv = WholeLines(dir_ / "run.csv");
  ASSERT_EQ(csv.size(), 5u) << file;
  EXPECT_EQ(csv[0], kCsvHeader);
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 5);
  EXPECT_EQ(std::count(file.begin(), file.end(), '\r'), 5);  // every line ends in CR LF
  // Each row after its two clock columns.
  const std::string rows[] = {
      "1.00,2.00,3.00,,,,,,,,,,,,,,KQ630,0,,,,,,,,,",
      "0.01,0.02,0.03,,,,,4096,0,-4096,,,,,,,KQ630,0,1.00000,0.00000,-1.00000,,,,,,",
      "0.04,0.05,0.06,1.0000,0.0000,0.0000,0.0000,4096,0,-4096,164,0,0,,,,KQ630,0,"
      "1.00000,0.00000,-1.00000,,,,,,",
      "0.07,0.08,0.09,1.0000,0.0000,0.0000,0.0000,4096,0,-4096,164,0,0,328,0,0,KQ630,0,"
      "2.00000,0.00000,-2.00000,10.00977,0.00000,0.00000,49.04785,0.00000,0.00000",
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const std::string& line = csv[i + 1];
    const std::size_t second = line.find(',', line.find(',') + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(line.substr(second + 1), rows[i]);
  }
}

// Stopped in the middle of a stream at the line's limit, by any stop signal or by --duration:
// exit 0, a summary, every file whole, and the CSV holds a row for every Euler frame the
// capture holds.
TEST_F(KqLog, StoppingMidStreamLeavesWholeFiles) {
  const struct {
    const char* what;
    int signal;  // 0: --duration ends the run
    const char* ending;
  } rows[] = {
      {"SIGINT", SIGINT, "stopped by SIGINT"},
      {"SIGTERM", SIGTERM, "stopped by SIGTERM"},
      {"SIGHUP", SIGHUP, "stopped by SIGHUP"},
      {"--duration", 0, "stopped at the end of --duration"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    for (const char* name : {"run.csv", "run.txt", "run.kqcap"}) fs::remove(dir_ / name);
    const std::string device = StartSim({"--model", "KQ630", "--flat-out", "921600"});
    std::vector<std::string> args = {"--port",    device,           "--model", "KQ630",
                                     "--csv",     Path("run.csv"),  "--txt",   Path("run.txt"),
                                     "--capture", Path("run.kqcap")};
    if (r.signal == 0) args.insert(args.end(), {"--duration", "1.5"});
    Child& log = StartLog(args);
    ASSERT_TRUE(Until([&] { return RowsIn("run.csv") >= 500; })) << log.Errors();
    if (r.signal != 0) log.Signal(r.signal);
    ASSERT_EQ(log.Wait(10), 0) << log.Errors();
    EXPECT_NE(log.Errors().find(std::string("kq-log: ") + r.ending + " after "), std::string::npos)
        << log.Errors();

    const CaptureContents capture = ReadCapture(dir_ / "run.kqcap");
    EXPECT_TRUE(capture.whole);
    const std::vector<std::string> calls = Decoded(capture.bytes, ModuleModel::kKq630);
    const Lines csv = WholeLines(dir_ / "run.csv");
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv[0], kCsvHeader);
    EXPECT_EQ(csv.size() - 1, CountCalls(calls, "euler"));
    for (std::size_t i = 1; i < csv.size(); ++i) ASSERT_EQ(Fields(csv[i]).size(), 29u) << i;
    const Lines txt = WholeLines(dir_ / "run.txt");
    ASSERT_FALSE(txt.empty());
    EXPECT_EQ(txt[0], kTxtHeader);
    EXPECT_EQ(txt.size() - 1, capture.records);
    EXPECT_NE(log.Errors().find("csv " + Path("run.csv") + ": " + std::to_string(csv.size() - 1) +
                                " rows"),
              std::string::npos)
        << log.Errors();
    EXPECT_EQ(sim_->Wait(0), std::nullopt);
  }
}

// On a terminal one status line is redrawn in place, at most four times a second, and cleared
// before the summary; into a file nothing but the summary goes.
TEST_F(KqLog, AStatusLineOnATerminalOnly) {
  const std::string device = StartSim({"--model", "KQ630", "--rate", "200"});
  constexpr double kSeconds = 2;
  std::vector<std::string> args = {
      "--port", device, "--model", "KQ630", "--duration", std::to_string(kSeconds), "--csv"};
  args.push_back(Path("file.csv"));
  const auto [status, intoFile] = Run(args);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(intoFile.find("frames/s"), std::string::npos) << intoFile;
  EXPECT_EQ(intoFile.find('\033'), std::string::npos) << intoFile;

  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  args.back() = Path("terminal.csv");
  Child log(KQ_LOG_PATH, args, ::ptsname(master));
  std::string shown;
  ASSERT_TRUE(Until([&] {
    pollfd p{master, POLLIN, 0};
    char buf[4096];
    while (::poll(&p, 1, 0) > 0) {
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      shown.append(buf, std::size_t(n));
    }
    return log.Wait(0).has_value();
  }));
  ::close(master);
  EXPECT_EQ(log.Wait(0), 0);
  std::size_t draws = 0;
  for (std::size_t at = 0; (at = shown.find(" frames/s | ", at)) != std::string::npos; ++at) {
    ++draws;
  }
  EXPECT_GE(draws, 4u) << shown;
  EXPECT_LE(double(draws), kSeconds * 4 + 2) << shown;
  const std::size_t summary = shown.find("kq-log: stopped at the end of --duration");
  ASSERT_NE(summary, std::string::npos) << shown;
  ASSERT_GE(summary, 4u);
  EXPECT_EQ(shown.substr(summary - 4, 4), "\r\033[K") << "the status line is cleared first";
  EXPECT_NE(shown.find(" 0 sum failures | csv "), std::string::npos) << shown;
}

// --send reaches the module once the port is open: kq-sim logs the command and its answer
// comes back in the capture.
TEST_F(KqLog, SendReachesTheModule) {
  const std::string device = StartSim({"--model", "KQ630", "--verbose", "--auto", "none"});
  Child& log = StartLog(
      {"--port", device, "--model", "KQ630", "--send", "A5 85 2A", "--capture", Path("run.kqcap")});
  ASSERT_TRUE(Until([&] { return sim_->Errors().find("A5 85: ranges sent") != std::string::npos; }))
      << sim_->Errors();
  ASSERT_TRUE(Until([&] { return ReadCapture(dir_ / "run.kqcap").bytes.size() > 0; }));
  log.Signal(SIGINT);
  ASSERT_EQ(log.Wait(10), 0) << log.Errors();
  const std::vector<std::string> calls =
      Decoded(ReadCapture(dir_ / "run.kqcap").bytes, ModuleModel::kKq630);
  EXPECT_EQ(CountCalls(calls, "ranges 8,2000,4800"), 1u) << ::testing::PrintToString(calls);
}

// The capture of a live run, given to --port, replays into the same CSV rows apart from the
// two time columns, flat out or paced, and the run ends by itself; the model is the capture's.
TEST_F(KqLog, AReplayedCaptureGivesTheLiveCsv) {
  const std::string device = StartSim({"--model", "KQ630", "--rate", "200", "--noise", "0.002"});
  Child& live = StartLog({"--port", device, "--model", "KQ630", "--csv", Path("live.csv"),
                          "--capture", Path("live.kqcap"), "--duration", "1.5"});
  ASSERT_EQ(live.Wait(20), 0) << live.Errors();
  const Lines liveRows = WholeLines(dir_ / "live.csv");
  ASSERT_GT(liveRows.size(), 200u);
  auto withoutTimes = [](const Lines& rows) {
    Lines out;
    for (const std::string& row : rows) out.push_back(row.substr(row.find(',', row.find(',') + 1)));
    return out;
  };
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"--speed", "4"}}) {
    SCOPED_TRACE(extra.empty() ? "flat out" : "four times the pace");
    fs::remove(dir_ / "replay.csv");
    std::vector<std::string> args = {"--port", Path("live.kqcap"), "--csv", Path("replay.csv")};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto [status, errors] = Run(args);
    EXPECT_EQ(status, 0);
    EXPECT_NE(errors.find("kq-log: stopped at the end of the replayed capture"), std::string::npos)
        << errors;
    EXPECT_EQ(withoutTimes(WholeLines(dir_ / "replay.csv")), withoutTimes(liveRows));
  }
}

// A capture damaged part-way is logged up to the fault: every Euler frame of every whole
// record before it gets its CSV row, flat out as paced, and the run ends with status 1 and
// the reader's message. A writer stopped hard cuts the last record; a file copied half may cut
// a 1 MiB record far behind a long good run.
TEST_F(KqLog, ADamagedCaptureLogsEveryWholeRecordBeforeTheFault) {
  const struct {
    const char* name;
    std::size_t goodFrames;
    uint32_t cutRecordBytes;  // the byte count the cut record's head claims
  } cases[] = {
      {"a writer stopped hard", 3200, 352},
      {"a 1 MiB record cut behind a long run", 6432, kCaptureMaxRecordBytes},
  };
  for (const auto& c : cases) {
    for (const char* speed : {"", "50"}) {
      SCOPED_TRACE(std::string(c.name) + (*speed ? ", paced" : ", flat out"));
      Bytes file;
      CaptureHeader h;
      h.model = "KQ620";
      CaptureWriter writer;
      writer.AppendHeader(h, file);
      Bytes block;
      for (std::size_t i = 0; i < c.goodFrames; ++i) {
        const auto f = BuildEulerFrame(int16_t(i % 30000), int16_t(i % 7), 0);
        block.insert(block.end(), f.begin(), f.end());
        if ((i + 1) % 32 == 0 || i + 1 == c.goodFrames) {
          writer.AppendRecord(uint64_t(i) * 1000, block, file);
          block.clear();
        }
      }
      // The cut record: its head and the first part of its bytes.
      const std::size_t cutAt = file.size();
      Bytes tail;
      writer.AppendRecord(uint64_t(c.goodFrames) * 1000, Bytes(c.cutRecordBytes, 0x5A), tail);
      file.insert(file.end(), tail.begin(), tail.begin() + 13 + c.cutRecordBytes / 2);
      WriteFile(dir_ / "cut.kqcap", file);
      fs::remove(dir_ / "cut.csv");

      std::vector<std::string> args = {"--port", Path("cut.kqcap"), "--csv", Path("cut.csv")};
      if (*speed) args.insert(args.end(), {"--speed", speed});
      const auto [status, errors] = Run(args);
      EXPECT_EQ(status, 1) << errors;
      EXPECT_NE(errors.find(Path("cut.kqcap") + ": byte " + std::to_string(cutAt) +
                            ": the last record is cut short"),
                std::string::npos)
          << errors;
      EXPECT_EQ(RowsIn("cut.csv"), c.goodFrames);
    }
  }
}

// A disk that fills up mid-run: exit 4 with the file named, and the log ends at a whole row.
TEST_F(KqLog, AFileThatCannotBeWrittenEndsTheRun) {
  const std::string device = StartSim({"--model", "KQ630", "--flat-out", "921600"});
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The child inherits both: a write across the limit stores its first part, the next fails.
  void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit lower = saved;
  lower.rlim_cur = 20'000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lower), 0);
  Child& log = StartLog({"--port", device, "--model", "KQ630", "--csv", Path("run.csv")});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, handler);
  ASSERT_EQ(log.Wait(20), 4) << log.Errors();
  EXPECT_NE(log.Errors().find("kq-log: cannot write " + Path("run.csv") + ": File too large"),
            std::string::npos)
      << log.Errors();
  const Lines csv = WholeLines(dir_ / "run.csv");
  ASSERT_GT(csv.size(), 10u);
  EXPECT_EQ(csv[0], kCsvHeader);
  EXPECT_LE(FileText(dir_ / "run.csv").size(), 20'000u);
  EXPECT_NE(
      log.Errors().find("csv " + Path("run.csv") + ": " + std::to_string(csv.size() - 1) + " rows"),
      std::string::npos)
      << log.Errors();
}

// The device goes away: without --reconnect the run ends with status 1; with it kq-log waits,
// takes the device back under the same path, sends --send again and logs on.
TEST_F(KqLog, ADeviceThatGoesAway) {
  const std::string link = Path(DeviceName());
  {
    StartSim({"--model", "KQ620", "--link", link});
    Child& log = StartLog({"--port", link, "--csv", Path("once.csv")});
    ASSERT_TRUE(Until([&] { return RowsIn("once.csv") > 20; })) << log.Errors();
    sim_.reset();  // killed: its terminal goes with it
    ASSERT_EQ(log.Wait(10), 1) << log.Errors();
    EXPECT_NE(log.Errors().find("kq-log: reading " + link + " failed"), std::string::npos)
        << log.Errors();
    WholeLines(dir_ / "once.csv");
  }
  StartSim({"--model", "KQ620", "--link", link, "--verbose"});
  Child& log =
      StartLog({"--port", link, "--reconnect", "--send", "A5 85 2A", "--csv", Path("again.csv")});
  ASSERT_TRUE(Until([&] { return RowsIn("again.csv") > 20; })) << log.Errors();
  sim_->Signal(SIGKILL);
  ASSERT_TRUE(Until([&] { return log.Errors().find("went away") != std::string::npos; }))
      << log.Errors();
  fs::remove(link);
  const std::size_t before = RowsIn("again.csv");
  StartSim({"--model", "KQ620", "--link", link, "--verbose"});
  ASSERT_TRUE(Until([&] { return RowsIn("again.csv") > before + 20; })) << log.Errors();
  EXPECT_NE(log.Errors().find(link + " is back"), std::string::npos) << log.Errors();
  ASSERT_TRUE(Until([&] { return sim_->Errors().find("A5 85: ranges sent") != std::string::npos; }))
      << sim_->Errors();
  log.Signal(SIGTERM);
  EXPECT_EQ(log.Wait(10), 0) << log.Errors();
  WholeLines(dir_ / "again.csv");
}

// ---- Publishing to a broker ----

using test::Broker;
using test::FramesOf;
using test::ReceivedMessage;
using test::Subscriber;
using test::SubscriberOptions;

std::string Statuses(const Subscriber& subscriber, const std::string& prefix) {
  std::string text;
  for (const ReceivedMessage& m : subscriber.On(prefix + "/status")) {
    text += m.payload.toStdString() + ' ';
  }
  return text;
}

// A stream of Euler frames whose angles tell their number, and acc frames between them.
Bytes NumberedStream(int samples) {
  Bytes stream;
  for (int i = 0; i < samples; ++i) {
    for (const Bytes& f : {BuildAccFrame(int16_t(i), 0, 1000),
                           BuildEulerFrame(int16_t(i), int16_t(-i), int16_t(2 * i))}) {
      stream.insert(stream.end(), f.begin(), f.end());
    }
  }
  return stream;
}

class KqLogBroker : public KqLog {
 protected:
  void SetUp() override {
    if (Broker::Binary().isEmpty()) GTEST_SKIP() << "mosquitto is not installed (scripts/setup)";
  }
  // A file that only its owner may read, holding a user line and a password line.
  std::string LoginFile(const std::string& name, const std::string& password,
                        fs::perms perms = fs::perms::owner_read | fs::perms::owner_write,
                        const std::string& user = Broker::kUser) {
    const fs::path path = dir_ / name;
    std::ofstream(path) << user << "\n" << password << "\n";
    fs::permissions(path, perms);
    return path.string();
  }
};

// The flat message's name of a CSV column: "acc_x (counts)" -> acc_x, "acc_x (g)" -> acc_x_g,
// "q0 (unitless; scalar)" -> q0; empty for the columns the message does not carry.
std::string FlatName(const std::string& column) {
  const std::size_t open = column.find(" (");
  const std::string name = column.substr(0, open);
  if (name == "dropped") return {};
  if (open == std::string::npos) return name;
  const std::string unit = column.substr(open);
  const std::pair<const char*, const char*> suffixes[] = {
      {" (g)", "_g"}, {" (deg/s)", "_dps"}, {" (uT)", "_uT"}};
  for (const auto& [u, suffix] : suffixes) {
    if (unit == u) return name + suffix;
  }
  return name;
}

// Every Euler frame the CSV holds arrives at a subscriber with the same values, one message
// per frame or in batches: each field of a flat record equals its CSV column as written (an
// empty field: left out); the v1 message keeps its angles and arrays. The status goes online,
// then offline at SIGINT; the summary counts what was published.
TEST_F(KqLogBroker, PublishesEveryEulerFrameTheCsvHolds) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  constexpr int kSamples = 400;
  WriteFile(dir_ / "stream.bin", NumberedStream(kSamples));
  const struct {
    const char* batch;
    const char* format;
  } runs[] = {{"0", "flat"}, {"50", "flat"}, {"50", "v1"}};
  for (const auto& run : runs) {
    SCOPED_TRACE(std::string("--batch ") + run.batch + " --format " + run.format);
    const bool flat = std::string(run.format) == "flat";
    const std::string prefix = std::string("lab/batch") + run.batch + run.format;
    const Subscriber subscriber(broker.port(), prefix + "/#");
    ASSERT_TRUE(Until([&] { return subscriber.subscribed(); }));
    fs::remove(dir_ / "run.csv");
    const std::string device =
        StartSim({"--model", "KQ620", "--replay", Path("stream.bin"), "--flat-out", "115200"});
    Child& log = StartLog({"--port", device, "--csv", Path("run.csv"), "--mqtt",
                           "127.0.0.1:" + std::to_string(broker.port()), "--topic", prefix, "--qos",
                           "1", "--batch", run.batch, "--format", run.format, "--ranges", "16"});
    ASSERT_TRUE(Until([&] {
      return FramesOf(subscriber.On(prefix + "/euler")).size() >= kSamples;
    })) << FramesOf(subscriber.On(prefix + "/euler")).size()
        << " arrived\n"
        << log.Errors();
    log.Signal(SIGINT);
    ASSERT_EQ(log.Wait(10), 0) << log.Errors();
    ASSERT_TRUE(Until([&] { return subscriber.On(prefix + "/status").size() == 2; }, 5));
    EXPECT_EQ(Statuses(subscriber, prefix), "online offline ");

    const Lines csv = WholeLines(dir_ / "run.csv");
    const std::vector<QJsonObject> frames = FramesOf(subscriber.On(prefix + "/euler"));
    ASSERT_EQ(frames.size(), std::size_t(kSamples));
    ASSERT_EQ(csv.size(), frames.size() + 1);
    const std::vector<std::string> columns = Fields(csv[0]);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const std::vector<std::string> f = Fields(csv[i + 1]);
      const QJsonObject& o = frames[i];
      if (!flat) {
        ASSERT_EQ(QString::number(o["roll"].toDouble(), 'f', 2).toStdString(), f[2]) << i;
        ASSERT_EQ(QString::number(o["pitch"].toDouble(), 'f', 2).toStdString(), f[3]) << i;
        ASSERT_EQ(QString::number(o["yaw"].toDouble(), 'f', 2).toStdString(), f[4]) << i;
        ASSERT_EQ(o["acc"].toArray()[0].toInt(), std::stoi(f[9])) << i;
        continue;
      }
      ASSERT_EQ(o["seq"].toInteger(-1), qint64(i));
      // Each output reads the clock when the frame reaches it: the same block, a moment apart.
      const qint64 csvMs =
          QDateTime::fromString(QString::fromStdString(f[0]), Qt::ISODateWithMs).toMSecsSinceEpoch();
      ASSERT_NEAR(double(o["ts"].toInteger()), double(csvMs), 1000) << i;
      ASSERT_EQ(QDateTime::fromMSecsSinceEpoch(o["ts"].toInteger(), Qt::UTC)
                    .toString(Qt::ISODateWithMs),
                o["time"].toString())
          << i;
      ASSERT_NEAR(o["t"].toDouble(), std::stod(f[1]), 1.0) << i;
      ASSERT_EQ(f.size(), columns.size());
      for (std::size_t c = 0; c < columns.size(); ++c) {
        const std::string key = FlatName(columns[c]);
        if (key.empty() || key == "time" || key == "t") continue;
        const QJsonValue v = o.value(QString::fromStdString(key));
        std::string got;
        if (v.isString()) {
          got = v.toString().toStdString();
        } else if (v.isDouble()) {
          const std::size_t dot = f[c].find('.');
          got = QString::number(v.toDouble(), 'f',
                                dot == std::string::npos ? 0 : int(f[c].size() - dot - 1))
                    .toStdString();
        }
        ASSERT_EQ(got, f[c]) << "frame " << i << ", " << columns[c];
      }
    }
    if (flat) {
      EXPECT_EQ(frames.back()["model"].toString(), "KQ620");
    }
    EXPECT_NE(log.Errors().find(": " + std::to_string(kSamples) +
                                " frames published, 0 dropped, 0 not sent"),
              std::string::npos)
        << log.Errors();
  }
}

// --ha-discovery from the command line: the configs name the device's topics and model, and
// a module flat out reaches the state topic about once a second, not at its rate.
TEST_F(KqLogBroker, HomeAssistantSeesTheDeviceAtOneStateASecond) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  const Subscriber subscriber(broker.port(), "#");
  ASSERT_TRUE(Until([&] { return subscriber.subscribed(); }));
  const std::string device = StartSim({"--model", "KQ630", "--flat-out", "115200"});
  Child& log = StartLog({"--port", device, "--model", "KQ630", "--mqtt",
                         "127.0.0.1:" + std::to_string(broker.port()), "--site", "lab",
                         "--device", "rig1", "--ha-discovery", "--duration", "3.5"});
  ASSERT_EQ(log.Wait(20), 0) << log.Errors();
  const std::size_t frames = FramesOf(subscriber.On("kq/lab/rig1/euler")).size();
  const std::size_t states = subscriber.On("kq/lab/rig1/state").size();
  EXPECT_GT(frames, 100u);
  EXPECT_GE(states, 2u);  // the first frame may come late on a busy machine
  EXPECT_LE(states, 4u) << "of " << frames << " frames";
  for (const char* field : {"roll", "pitch", "yaw", "status"}) {
    SCOPED_TRACE(field);
    const std::vector<ReceivedMessage> configs =
        subscriber.On(std::string("homeassistant/sensor/kq_lab_rig1/") + field + "/config");
    ASSERT_EQ(configs.size(), 1u);
    const QJsonObject o = QJsonDocument::fromJson(configs[0].payload).object();
    EXPECT_EQ(o["device"].toObject()["model"].toString(), "KQ630");
    EXPECT_EQ(o["state_topic"].toString(),
              std::string(field) == "status" ? "kq/lab/rig1/status" : "kq/lab/rig1/state");
  }
}

// The body of an HTTP GET of target from 127.0.0.1:port; empty when nothing answers.
std::string HttpGet(int port, const std::string& target) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return {};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string response;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    const std::string request =
        "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (::write(fd, request.data(), request.size()) == ssize_t(request.size())) {
      char buf[4096];
      for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) response.append(buf, std::size_t(n));
    }
  }
  ::close(fd);
  const std::size_t body = response.find("\r\n\r\n");
  return body == std::string::npos ? std::string() : response.substr(body + 4);
}

// The value of an instant query's one sample, as Prometheus writes it; empty while none.
std::string PrometheusValue(int port, const std::string& query) {
  const QJsonObject answer =
      QJsonDocument::fromJson(QByteArray::fromStdString(HttpGet(
                                  port, "/api/v1/query?query=" +
                                            QUrl::toPercentEncoding(QString::fromStdString(query))
                                                .toStdString())))
          .object();
  const QJsonArray result = answer["data"].toObject()["result"].toArray();
  if (result.size() != 1) return {};
  return result[0].toObject()["value"].toArray().at(1).toString().toStdString();
}

// The flat messages drop into a consumer as they are: prometheus-mqtt-exporter turns their
// fields into gauges that Prometheus scrapes, with no transform configured; each gauge read
// back through Prometheus's HTTP API equals the CSV's column of the last frame.
TEST_F(KqLogBroker, FlatMessagesReachPrometheusWithTheCsvsValues) {
  const QString exporter = test::FindTool(QStringLiteral("prometheus-mqtt-exporter"));
  const QString prometheus = test::FindTool(QStringLiteral("prometheus"));
  if (exporter.isEmpty() || prometheus.isEmpty())
    GTEST_SKIP() << "prometheus or prometheus-mqtt-exporter is not installed (scripts/setup)";
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  const std::vector<std::string> fields = {"roll",  "pitch", "yaw",     "seq",     "acc_x",
                                           "acc_y", "acc_z", "acc_x_g", "acc_y_g", "acc_z_g",
                                           "gyr_x", "mag_z", "q0",      "q3"};
  std::string metrics;
  for (const std::string& f : fields) {
    metrics += "  - prom_name: kq_" + f + "\n    mqtt_name: " + f +
               "\n    help: " + f + "\n    type: gauge\n";
  }
  const int exporterPort = test::FreePort();
  WriteText(dir_ / "exporter.yaml",
            "mqtt:\n  server: tcp://127.0.0.1:" + std::to_string(broker.port()) +
                "\n  topic_path: kq/+/+/euler\n"
                "  device_id_regex: \"kq/(?P<deviceid>[^/]+/[^/]+)/euler\"\n  qos: 1\n"
                "cache:\n  timeout: 60m\nmetrics:\n" + metrics);
  Child exporterRun(exporter.toStdString().c_str(),
                    {"-config", Path("exporter.yaml"), "-listen-address", "127.0.0.1",
                     "-listen-port", std::to_string(exporterPort)},
                    dir_ / "exporter.err");
  const int prometheusPort = test::FreePort();
  WriteText(dir_ / "prometheus.yml",
            "global:\n  scrape_interval: 1s\nscrape_configs:\n  - job_name: kq\n"
            "    static_configs:\n      - targets: ['127.0.0.1:" + std::to_string(exporterPort) +
                "']\n");
  Child prometheusRun(prometheus.toStdString().c_str(),
                      {"--config.file=" + Path("prometheus.yml"),
                       "--storage.tsdb.path=" + Path("tsdb"),
                       "--web.listen-address=127.0.0.1:" + std::to_string(prometheusPort)},
                      dir_ / "prometheus.err");
  ASSERT_TRUE(Until([&] { return test::Listening(exporterPort); }, 20000))
      << exporterRun.Errors();
  ASSERT_TRUE(Until([&] { return test::Listening(prometheusPort); }, 30000))
      << prometheusRun.Errors();

  // A module that streams until it is stopped: the exporter, whenever it has subscribed,
  // sees the last frames.
  const std::string device = StartSim({"--model", "KQ630", "--flat-out", "115200"});
  Child& log = StartLog({"--port", device, "--model", "KQ630", "--csv", Path("run.csv"),
                         "--mqtt", "127.0.0.1:" + std::to_string(broker.port()), "--site", "lab",
                         "--device", "rig1", "--qos", "1", "--ranges", "16,2000,4900"});
  ASSERT_TRUE(Until([&] { return RowsIn("run.csv") > 200; })) << log.Errors();
  ASSERT_TRUE(Until([&] { return !PrometheusValue(prometheusPort, "kq_seq").empty(); }, 30000))
      << exporterRun.Errors() << prometheusRun.Errors();
  const std::size_t rows = PauseSimAndDrain("run.csv");
  ASSERT_GT(rows, 0u);
  log.Signal(SIGINT);
  ASSERT_EQ(log.Wait(10), 0) << log.Errors();
  sim_->Signal(SIGCONT);
  const Lines csv = WholeLines(dir_ / "run.csv");
  const std::vector<std::string> columns = Fields(csv.front());
  const std::vector<std::string> last = Fields(csv.back());
  const std::string lastSeq = std::to_string(csv.size() - 2);
  ASSERT_TRUE(Until([&] { return PrometheusValue(prometheusPort, "kq_seq") == lastSeq; }, 30000))
      << PrometheusValue(prometheusPort, "kq_seq") << " for " << lastSeq;
  for (const std::string& f : fields) {
    if (f == "seq") continue;
    SCOPED_TRACE(f);
    const auto column = std::find_if(columns.begin(), columns.end(),
                                     [&](const std::string& c) { return FlatName(c) == f; });
    ASSERT_NE(column, columns.end());
    const std::string want = last[std::size_t(column - columns.begin())];
    ASSERT_FALSE(want.empty()) << "the module sent no " << f;
    const std::string got =
        PrometheusValue(prometheusPort, "kq_" + f + "{sensor=\"lab/rig1\"}");
    ASSERT_FALSE(got.empty());
    std::cout << "kq_" << f << ": CSV " << want << ", Prometheus " << got << "\n";
    const std::size_t dot = want.find('.');
    EXPECT_EQ(QString::number(std::stod(got), 'f',
                              dot == std::string::npos ? 0 : int(want.size() - dot - 1))
                  .toStdString(),
              want);
  }
}

// A broker with passwords and TLS: the right user, password and CA publish, from a file or
// from the environment; a wrong password, a wrong CA or no TLS are refused with status 5
// and the files keep every row; a credentials file others may read is not used at all.
TEST_F(KqLogBroker, ABrokerThatLetsOnlyTheRightClientIn) {
  test::BrokerOptions locked;
  locked.tls = true;
  locked.passwords = true;
  Broker broker(locked);
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  SubscriberOptions watcher;
  watcher.caFile = broker.caFile();
  watcher.credentials = true;
  const Subscriber subscriber(broker.port(), "secure/#", watcher);
  ASSERT_TRUE(Until([&] { return subscriber.subscribed(); }));
  const std::string right = LoginFile("right", Broker::kPassword);
  const std::string wrong = LoginFile("wrong", "s3cret pas");
  const std::string open = LoginFile("open", Broker::kPassword,
                                     fs::perms::owner_read | fs::perms::owner_write |
                                         fs::perms::group_read | fs::perms::others_read);
  const std::string ca = broker.caFile().toStdString();
  const std::string otherCa = broker.otherCaFile().toStdString();
  const struct {
    const char* what;
    std::vector<std::string> args;
    bool environment;  // the right credentials in the environment
    int status;        // 0: it publishes until stopped
    const char* says;
  } rows[] = {
      {"credentials file and CA", {"--mqtt-auth", right, "--cafile", ca}, false, 0, ""},
      {"credentials in the environment", {"--cafile", ca}, true, 0, ""},
      {"wrong password",
       {"--mqtt-auth", wrong, "--cafile", ca},
       false,
       5,
       "refused: not authorised"},
      {"wrong CA",
       {"--mqtt-auth", right, "--cafile", otherCa},
       false,
       5,
       "certificate verify failed"},
      {"no TLS", {"--mqtt-auth", right}, false, 5, "does it want TLS?"},
      {"a credentials file others may read",
       {"--mqtt-auth", open, "--cafile", ca},
       false,
       2,
       "may be read or changed by other users"},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string prefix = "secure/" + std::to_string(n++);
    const std::string csv = "run" + std::to_string(n) + ".csv";
    const std::string device = StartSim({"--model", "KQ620", "--rate", "200"});
    std::vector<std::string> args = {"--port",  device,
                                     "--csv",   Path(csv),
                                     "--mqtt",  "127.0.0.1:" + std::to_string(broker.port()),
                                     "--topic", prefix};
    args.insert(args.end(), r.args.begin(), r.args.end());
    if (r.environment) {
      ::setenv("KQ_MQTT_USERNAME", Broker::kUser, 1);
      ::setenv("KQ_MQTT_PASSWORD", Broker::kPassword, 1);
    }
    Child& log = StartLog(args);
    ::unsetenv("KQ_MQTT_USERNAME");
    ::unsetenv("KQ_MQTT_PASSWORD");
    if (r.status == 0) {
      ASSERT_TRUE(Until([&] { return subscriber.On(prefix + "/euler").size() >= 50; }))
          << log.Errors();
      log.Signal(SIGTERM);
    }
    ASSERT_EQ(log.Wait(20), r.status) << log.Errors();
    EXPECT_NE(log.Errors().find(r.says), std::string::npos) << log.Errors();
    if (r.status == 2) {
      EXPECT_FALSE(fs::exists(dir_ / csv));
      continue;
    }
    const Lines lines = WholeLines(dir_ / csv);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], kCsvHeader);
    EXPECT_NE(
        log.Errors().find("csv " + Path(csv) + ": " + std::to_string(lines.size() - 1) + " rows"),
        std::string::npos)
        << log.Errors();
    if (r.status != 0) {
      EXPECT_TRUE(subscriber.On(prefix + "/euler").empty());
    }
  }
}

// The broker goes away mid-run: kq-log says so once, the files go on without a gap, and
// publishing resumes when the broker is back. Killed, kq-log leaves the last will.
TEST_F(KqLogBroker, ABrokerThatGoesAwayLeavesTheFilesGoing) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  const Subscriber subscriber(broker.port(), "rig/#");
  ASSERT_TRUE(Until([&] { return subscriber.subscribed(); }));
  const std::string device = StartSim({"--model", "KQ620", "--rate", "200"});
  Child& log = StartLog({"--port", device, "--csv", Path("run.csv"), "--capture", Path("run.kqcap"),
                         "--mqtt", "127.0.0.1:" + std::to_string(broker.port()), "--topic", "rig"});
  ASSERT_TRUE(Until([&] { return subscriber.On("rig/euler").size() >= 50; })) << log.Errors();
  broker.Stop();
  ASSERT_TRUE(Until([&] {
    return log.Errors().find("cannot reach the broker") != std::string::npos;
  })) << log.Errors();
  // Away long enough that a retry delay growing without a bound would show (5 s).
  const std::size_t rowsWhileAway = RowsIn("run.csv");
  ASSERT_TRUE(Until([&] { return RowsIn("run.csv") > rowsWhileAway + 1000; })) << log.Errors();
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  const auto restarted = Clock::now();
  const std::size_t before = subscriber.On("rig/euler").size();
  ASSERT_TRUE(Until([&] {
    return log.Errors().find("the broker 127.0.0.1:" + std::to_string(broker.port()) +
                             " is back") != std::string::npos;
  })) << log.Errors();
  // kq-log's own time to reconnect (the subscriber has a retry delay of its own).
  std::cout << "kq-log connected again "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - restarted)
                   .count()
            << " ms after the broker listened\n";
  ASSERT_TRUE(Until([&] { return subscriber.On("rig/euler").size() > before + 50; }))
      << log.Errors();
  log.Signal(SIGKILL);
  EXPECT_EQ(log.Wait(10), -1);
  ASSERT_TRUE(Until([&] { return Statuses(subscriber, "rig").ends_with("offline "); }, 10))
      << Statuses(subscriber, "rig");
  // Nothing was lost while the broker was away: a row for every Euler frame the capture holds,
  // except those of its last block, which the kill may have cut off before its rows.
  const std::size_t rows = WholeLines(dir_ / "run.csv").size() - 1;
  const CaptureContents capture = ReadCapture(dir_ / "run.kqcap");
  const Bytes allButLast(capture.bytes.begin(),
                         capture.bytes.begin() + std::ptrdiff_t(capture.lastRecordAt));
  EXPECT_GE(rows, CountCalls(Decoded(allButLast, ModuleModel::kKq620), "euler"));
  EXPECT_LE(rows, CountCalls(Decoded(capture.bytes, ModuleModel::kKq620), "euler"));
}

// kq-log --spool through an outage longer than its memory queue holds: the frames that find
// the queue full wait on disk, and once the broker is back every seq arrives, in order (some
// perhaps twice, sent again after the break); the summary drops none and the spool's folder
// is gone at the end.
TEST_F(KqLogBroker, ASpoolCarriesEveryFrameThroughAnOutageLongerThanTheQueue) {
  test::BrokerOptions lasting;
  lasting.persistent = true;
  Broker broker(lasting);
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  SubscriberOptions session;
  session.clientId = "kq-spool-count";
  session.cleanSession = false;
  const Subscriber subscriber(broker.port(), "rig/euler", session);
  ASSERT_TRUE(Until([&] { return subscriber.subscribed(); }));
  const std::string device = StartSim({"--model", "KQ630", "--flat-out", "921600"});
  Child& log = StartLog({"--port", device, "--baud", "921600", "--model", "KQ630", "--csv",
                         Path("run.csv"), "--mqtt", "127.0.0.1:" + std::to_string(broker.port()),
                         "--topic", "rig", "--qos", "1", "--spool", Path("spool")});
  ASSERT_TRUE(Until([&] { return subscriber.On("rig/euler").size() >= 500; })) << log.Errors();
  broker.Stop();
  const auto spooling = [&] {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "spool", ec)) {
      if (e.path().extension() == ".seg") return true;
    }
    return false;
  };
  ASSERT_TRUE(Until(spooling)) << log.Errors();
  const std::size_t rowsSpooling = RowsIn("run.csv");
  ASSERT_TRUE(Until([&] { return RowsIn("run.csv") > rowsSpooling + 1000; })) << log.Errors();
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  ASSERT_TRUE(Until([&] { return log.Errors().find(" is back") != std::string::npos; }))
      << log.Errors();
  const std::size_t rows = PauseSimAndDrain("run.csv");
  ASSERT_GT(rows, 0u);
  log.Signal(SIGINT);
  ASSERT_EQ(log.Wait(30), 0) << log.Errors();
  sim_->Signal(SIGCONT);
  EXPECT_NE(log.Errors().find(" frames published, 0 dropped, 0 dropped by the spool, 0 not sent"),
            std::string::npos)
      << log.Errors();
  ASSERT_TRUE(Until([&] { return FramesOf(subscriber.On("rig/euler")).size() >= rows; }, 30))
      << FramesOf(subscriber.On("rig/euler")).size() << " of " << rows;
  std::size_t next = 0;
  for (const QJsonObject& frame : FramesOf(subscriber.On("rig/euler"))) {
    const auto seq = std::size_t(frame.value(QStringLiteral("seq")).toInteger(-1));
    if (seq < next) continue;  // sent again
    ASSERT_EQ(seq, next);
    ++next;
  }
  EXPECT_EQ(next, rows);
  EXPECT_FALSE(spooling());
}

// The frames' columns of a CSV log, without the two times of their arrival.
std::vector<std::string> FrameColumns(const Lines& csv) {
  std::vector<std::string> rows;
  for (std::size_t i = 1; i < csv.size(); ++i) {
    const std::vector<std::string> f = Fields(csv[i]);
    std::string row;
    for (std::size_t c = 2; c < f.size(); ++c) row += f[c] + ',';
    rows.push_back(row);
  }
  return rows;
}

// A second kq-log on mqtt:// logs the module a first one publishes raw: the same frames in
// its CSV, the module's status, and a publisher that starts again counted as a gap.
TEST_F(KqLogBroker, ARemoteModuleLogsTheSameFrames) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  constexpr int kSamples = 400;
  WriteFile(dir_ / "stream.bin", NumberedStream(kSamples));
  const std::string address = "127.0.0.1:" + std::to_string(broker.port());
  Child remote(KQ_LOG_PATH,
               {"--port", "mqtt://" + address + "/site/rig", "--csv", Path("remote.csv")},
               dir_ / "remote.err");
  ASSERT_TRUE(Until([&] { return remote.Errors().find(": subscribed") != std::string::npos; }))
      << remote.Errors();
  const std::string device =
      StartSim({"--model", "KQ620", "--replay", Path("stream.bin"), "--flat-out", "115200"});
  Child& log = StartLog({"--port", device, "--csv", Path("local.csv"), "--mqtt", address, "--topic",
                         "site/rig", "--qos", "1", "--publish-raw"});
  ASSERT_TRUE(Until([&] { return RowsIn("remote.csv") >= kSamples; }))
      << RowsIn("remote.csv") << " rows\n"
      << remote.Errors() << log.Errors();
  log.Signal(SIGINT);
  ASSERT_EQ(log.Wait(10), 0) << log.Errors();
  ASSERT_TRUE(Until([&] { return remote.Errors().find("module is offline") != std::string::npos; }))
      << remote.Errors();
  EXPECT_NE(remote.Errors().find("module is online"), std::string::npos) << remote.Errors();
  EXPECT_EQ(FrameColumns(WholeLines(dir_ / "remote.csv")),
            FrameColumns(WholeLines(dir_ / "local.csv")));

  // A publisher that starts again: what it missed meanwhile is a gap, counted and said.
  const std::string again = StartSim({"--model", "KQ620", "--rate", "200"});
  Child& second =
      StartLog({"--port", again, "--mqtt", address, "--topic", "site/rig", "--publish-raw"});
  ASSERT_TRUE(Until([&] { return RowsIn("remote.csv") > kSamples + 20; })) << second.Errors();
  EXPECT_NE(remote.Errors().find(", 1 gaps (0 messages known missing)"), std::string::npos)
      << remote.Errors();
  remote.Signal(SIGINT);
  ASSERT_EQ(remote.Wait(10), 0) << remote.Errors();
  EXPECT_NE(remote.Errors().find(", 1 gaps"), std::string::npos) << remote.Errors();
}

// How often `needle` occurs in `text`.
std::size_t Occurrences(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    ++n;
  return n;
}

// A module behind two brokers bridged as docs/mosquitto-bridge.conf bridges them: kq-log
// publishes it raw to the site broker, a second kq-log logs it from the central one. Either
// broker restarting mid-run is shown (no data, or no broker), everything resumes by itself,
// and nothing is hidden: frames the remote log lacks are counted as gaps, and without a gap
// it holds every frame.
TEST_F(KqLogBroker, AModuleBehindBridgedBrokers) {
  Broker site;
  ASSERT_TRUE(site.Start()) << site.error().toStdString();
  Broker central(test::BridgedTo(site.port()));
  ASSERT_TRUE(central.Start()) << central.error().toStdString();
  const Subscriber bridge(central.port(), test::kBridgeStates);
  ASSERT_TRUE(Until([&] { return test::BridgeConnected(bridge); }))
      << FileText(central.dir().toStdString() + "/broker.log");

  const std::string url = "mqtt://127.0.0.1:" + std::to_string(central.port()) + "/kq/site1/rig1";
  Child remote(KQ_LOG_PATH, {"--port", url, "--csv", Path("remote.csv")}, dir_ / "remote.err");
  ASSERT_TRUE(Until([&] { return remote.Errors().find(": subscribed") != std::string::npos; }))
      << remote.Errors();
  const std::string device = StartSim({"--model", "KQ620", "--rate", "200"});
  Child& log = StartLog({"--port", device, "--csv", Path("local.csv"), "--mqtt",
                         "127.0.0.1:" + std::to_string(site.port()), "--site", "site1", "--device",
                         "rig1", "--qos", "1", "--publish-raw"});
  ASSERT_TRUE(Until([&] { return RowsIn("remote.csv") >= 100; }))
      << remote.Errors() << log.Errors();
  EXPECT_NE(remote.Errors().find("the module is online"), std::string::npos) << remote.Errors();
  const std::size_t whole = RowsIn("remote.csv");

  // What the remote kq-log says while that broker is down, and once the stream is back: the
  // site broker may pass on the module's last will as it goes, or go without a word.
  using Says = std::pair<std::string, std::string>;
  const struct {
    const char* what;
    Broker* broker;
    std::vector<Says> says;
  } restarts[] = {
      {"the site broker",
       &site,
       {{": no data for 2 s", ": data again"},
        {": the module is offline", ": the module is online"}}},
      {"the central broker", &central, {{": not connected to the broker", ": subscribed"}}},
  };
  for (const auto& r : restarts) {
    SCOPED_TRACE(r.what);
    const std::string before = remote.Errors();
    const auto said = [&](const std::string& what) {
      return Occurrences(remote.Errors(), url + what) > Occurrences(before, url + what);
    };
    r.broker->Stop();
    const Says* down = nullptr;
    ASSERT_TRUE(Until([&] {
      for (const Says& s : r.says) {
        if (said(s.first)) down = &s;
      }
      return down != nullptr;
    })) << remote.Errors();
    ASSERT_TRUE(r.broker->Start()) << r.broker->error().toStdString();
    const std::size_t rows = RowsIn("remote.csv");
    ASSERT_TRUE(Until([&] { return said(down->second) && RowsIn("remote.csv") > rows + 100; }))
        << remote.Errors() << log.Errors();
  }

  log.Signal(SIGINT);
  ASSERT_EQ(log.Wait(10), 0) << log.Errors();
  ASSERT_TRUE(Until([&] { return remote.Errors().find("module is offline") != std::string::npos; }))
      << remote.Errors();
  remote.Signal(SIGINT);
  ASSERT_EQ(remote.Wait(10), 0) << remote.Errors();
  const std::string summary = remote.Errors();
  const std::size_t at = summary.rfind(" messages, ");
  ASSERT_NE(at, std::string::npos) << summary;
  unsigned long long gaps = 0, missing = 0;
  ASSERT_EQ(std::sscanf(summary.c_str() + at, " messages, %llu gaps (%llu messages known missing)",
                        &gaps, &missing),
            2)
      << summary;
  const std::vector<std::string> local = FrameColumns(WholeLines(dir_ / "local.csv"));
  const std::vector<std::string> got = FrameColumns(WholeLines(dir_ / "remote.csv"));
  std::cout << "through the bridge: " << got.size() << " of " << local.size() << " frames, " << gaps
            << " gaps, " << missing << " messages known missing\n";
  ASSERT_GE(got.size(), whole);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + std::ptrdiff_t(whole), local.begin()));
  if (gaps == 0) {
    EXPECT_EQ(got, local);
  } else {
    EXPECT_LT(got.size(), local.size());
    EXPECT_GT(missing, 0u);
  }
}

// mqtts:// takes the login and the CA as --mqtt does, from a file: the right ones get the
// stream, a wrong password is told and gets nothing.
TEST_F(KqLogBroker, ARemoteModuleBehindTlsAndPasswords) {
  test::BrokerOptions locked;
  locked.tls = true;
  locked.passwords = true;
  Broker broker(locked);
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  const std::string right = LoginFile("right", Broker::kPassword);
  const std::string wrong = LoginFile("wrong", "s3cret pas");
  const std::string ca = broker.caFile().toStdString();
  const std::string address = "127.0.0.1:" + std::to_string(broker.port());
  const std::string url = "mqtts://" + address + "/secure/rig";
  Child good(KQ_LOG_PATH,
             {"--port", url, "--csv", Path("good.csv"), "--mqtt-auth", right, "--cafile", ca},
             dir_ / "good.err");
  Child bad(KQ_LOG_PATH,
            {"--port", url, "--csv", Path("bad.csv"), "--mqtt-auth", wrong, "--cafile", ca},
            dir_ / "bad.err");
  ASSERT_TRUE(Until([&] { return good.Errors().find(": subscribed") != std::string::npos; }))
      << good.Errors();
  ASSERT_TRUE(Until([&] {
    return bad.Errors().find("not connected to the broker (") != std::string::npos;
  })) << bad.Errors();
  const std::string device = StartSim({"--model", "KQ620", "--rate", "200"});
  Child& log = StartLog({"--port", device, "--mqtt", address, "--topic", "secure/rig",
                         "--mqtt-auth", right, "--cafile", ca, "--publish-raw"});
  ASSERT_TRUE(Until([&] { return RowsIn("good.csv") >= 50; })) << good.Errors() << log.Errors();
  EXPECT_EQ(RowsIn("bad.csv"), 0u);
}

// Commands back: a remote --send reaches the module only through a kq-log that accepts
// commands, and only from a user the broker's ACL (the one in docs/) lets publish them; a
// command nobody answers fails as a send does.
TEST_F(KqLogBroker, RemoteCommandsOnlyFromUsersTheAclNames) {
  test::BrokerOptions locked;
  locked.passwords = true;
  locked.aclFile = QStringLiteral(KQ_SOURCE_DIR "/docs/mosquitto-commands.acl");
  Broker broker(locked);
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  const std::string lab = LoginFile("lab", Broker::kPassword);
  const std::string viewer =
      LoginFile("viewer", Broker::kViewerPassword, fs::perms::owner_read | fs::perms::owner_write,
                Broker::kViewer);
  const std::string address = "127.0.0.1:" + std::to_string(broker.port());
  const std::string device = StartSim({"--model", "KQ630", "--verbose", "--auto", "none"});
  Child& log = StartLog({"--port", device, "--model", "KQ630", "--mqtt", address, "--topic",
                         "site/rig", "--mqtt-auth", lab, "--publish-raw", "--accept-commands"});
  ASSERT_TRUE(Until([&] { return log.Errors().find("accepting commands") != std::string::npos; }))
      << log.Errors();
  const struct {
    const char* what;
    std::string login;
    std::string prefix;
    bool reaches;
  } rows[] = {
      {"a user the ACL does not name", viewer, "site/rig", false},
      {"a prefix no kq-log accepts commands on", lab, "site/none", false},
      {"a user the ACL names", lab, "site/rig", true},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const fs::path err = dir_ / ("remote" + std::to_string(n++) + ".err");
    Child remote(KQ_LOG_PATH,
                 {"--port", "mqtt://" + address + "/" + r.prefix, "--model", "KQ630", "--send",
                  "A5 85 2A", "--mqtt-auth", r.login},
                 err);
    if (!r.reaches) {
      EXPECT_EQ(remote.Wait(15), 1) << FileText(err);
      std::cout << r.what << ": " << FileText(err);
      EXPECT_NE(FileText(err).find("the command of --send could not be written"), std::string::npos)
          << FileText(err);
      EXPECT_EQ(sim_->Errors().find("A5 85"), std::string::npos) << sim_->Errors();
      EXPECT_EQ(log.Errors().find("a command of"), std::string::npos) << log.Errors();
      continue;
    }
    ASSERT_TRUE(Until([&] {
      return sim_->Errors().find("A5 85: ranges sent") != std::string::npos;
    })) << sim_->Errors()
        << log.Errors() << FileText(err);
    ASSERT_TRUE(Until([&] {
      return log.Errors().find("a command of 3 bytes from the broker: 3 written") !=
             std::string::npos;
    })) << log.Errors();
    std::cout << r.what << ": the module answered \"A5 85: ranges sent\", kq-log wrote 3 bytes\n";
    remote.Signal(SIGINT);
    EXPECT_EQ(remote.Wait(10), 0) << FileText(err);
  }
}

// A broker that holds the connection but answers nothing (stopped): kq-log says so within a
// few seconds, while the files go on, and is back within a second of the broker answering
// again; every frame reaches the subscriber, counted by its seq.
TEST_F(KqLogBroker, ASilentBrokerIsNoticedAndRejoined) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  const Subscriber subscriber(broker.port(), "rig/euler");
  ASSERT_TRUE(Until([&] { return subscriber.subscribed(); }));
  const std::string device = StartSim({"--model", "KQ620", "--rate", "200"});
  Child& log = StartLog({"--port", device, "--csv", Path("run.csv"), "--mqtt",
                         "127.0.0.1:" + std::to_string(broker.port()), "--topic", "rig", "--qos",
                         "1"});
  ASSERT_TRUE(Until([&] { return subscriber.On("rig/euler").size() >= 50; })) << log.Errors();

  const auto stopped = Clock::now();
  ASSERT_EQ(::kill(pid_t(broker.pid()), SIGSTOP), 0);
  // Half of the least keep-alive the library allows would find it too, but not this soon.
  const bool noticed = Until(
      [&] { return log.Errors().find("the broker stopped answering") != std::string::npos; }, 8);
  const auto noticedAt = Clock::now();
  const std::size_t rowsWhileSilent = RowsIn("run.csv");
  const bool filesGoOn = Until([&] { return RowsIn("run.csv") > rowsWhileSilent + 100; });
  ASSERT_EQ(::kill(pid_t(broker.pid()), SIGCONT), 0);
  const auto continued = Clock::now();
  ASSERT_TRUE(noticed) << log.Errors();
  ASSERT_TRUE(filesGoOn) << log.Errors();
  EXPECT_NE(log.Errors().find("cannot reach the broker 127.0.0.1:" + std::to_string(broker.port()) +
                              " (the broker stopped answering"),
            std::string::npos)
      << log.Errors();
  ASSERT_TRUE(Until([&] { return log.Errors().find("is back") != std::string::npos; }))
      << log.Errors();
  const auto back = Clock::now();
  const auto ms = [](auto d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  };
  std::cout << "silent broker noticed after " << ms(noticedAt - stopped)
            << " ms; publishing again " << ms(back - continued) << " ms after it answered\n";

  const std::size_t before = subscriber.On("rig/euler").size();
  ASSERT_TRUE(Until([&] { return subscriber.On("rig/euler").size() > before + 100; }))
      << log.Errors();
  log.Signal(SIGINT);
  ASSERT_EQ(log.Wait(10), 0) << log.Errors();
  EXPECT_NE(log.Errors().find("published, 0 dropped"), std::string::npos) << log.Errors();
  // Every seq up to the last that arrived, some perhaps twice (sent again after the silence).
  std::vector<bool> seen;
  for (const QJsonObject& frame : FramesOf(subscriber.On("rig/euler"))) {
    const auto seq = std::size_t(frame.value(QStringLiteral("seq")).toInteger(-1));
    if (seq >= seen.size()) seen.resize(seq + 1, false);
    seen[seq] = true;
  }
  ASSERT_GT(seen.size(), rowsWhileSilent);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0);
}

}  // namespace
}  // namespace kq
