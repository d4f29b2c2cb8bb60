// kq-log's command line read in-process: each refusal of the option table, word for word,
// and what an accepted line comes to.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "options.h"

namespace kq::log {
namespace {

// Runs kq-log's option parser in-process and checks its result, so no child process or exit status
// has to be caught. The parser takes a whole argument list, so the program's name is put in front
// of the caller's options. What comes back holds either the parsed options or a text with an exit
// code. The refusal table reads the text and the code; the other tests read the options and use
// the text only to explain a failure.
CommandLine Parse(const QStringList& args) {
  return ParseCommandLine(QStringList{"kq-log"} + args);
}

TEST(KqLogOptions, Refusals) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A file given to --port is a capture to replay.
  const QString capture = dir.filePath("run.kqcap");
  // Opening for writing and closing again leaves an empty file on disk. The rows that name it thus
  // have a regular file at hand, and the refusals expected of them come from the options, not from
  // its content.
  QFile file(capture);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // A device node rather than a regular file, so its rows take the serial side: --speed 2 is
  // refused here because it belongs to a capture.
  const QString device = QStringLiteral("/dev/null");
  // A new row needs care to reach the check it is meant for, as an earlier refusal would hide it.
  // The row for --speed 0 therefore uses the capture, and --spool-max 10K (10240 bytes, below the
  // 65536 of 64K) comes with both --mqtt and --spool. The pair a.csv and ./a.csv shows that file
  // names are compared by the file they lead to, not by spelling.
  const struct {
    QStringList args;
    // The message alone, without the program's name before it or the help hint after it; the loop
    // adds both.
    QString message;
  } rows[] = {
      {{"--bogus"}, "Unknown option 'bogus'."},
      {{"--port"}, "Missing value after '--port'."},
      {{}, "--port is required: a serial device such as /dev/ttyUSB0, or a capture file"},
      {{"--port", "  "},
       "--port is required: a serial device such as /dev/ttyUSB0, or a capture file"},
      {{"--port", device, "extra"}, "unexpected argument 'extra'"},
      {{"--port", device, "--baud", "fast"}, "invalid value for --baud: 'fast' (a rate in baud)"},
      {{"--port", device, "--baud", "0"}, "invalid value for --baud: '0' (a rate in baud)"},
      {{"--port", device, "--model", "KQ999"},
       "invalid value for --model: 'KQ999' (KQ10, KQ620 or KQ630)"},
      {{"--port", device, "--csv", ""}, "--csv needs a file name"},
      {{"--port", device, "--txt", ""}, "--txt needs a file name"},
      {{"--port", device, "--capture", ""}, "--capture needs a file name"},
      {{"--port", device, "--csv", "a.csv", "--txt", "a.csv"},
       "--csv and --txt name the same file"},
      {{"--port", device, "--csv", "a.csv", "--capture", "./a.csv"},
       "--csv and --capture name the same file"},
      {{"--port", capture, "--capture", capture}, "--capture names the file of --port"},
      {{"--port", device, "--duration", "-1"},
       "invalid value for --duration: '-1' (seconds, above 0)"},
      {{"--port", device, "--duration", "0"},
       "invalid value for --duration: '0' (seconds, above 0)"},
      {{"--port", device, "--send", "0xA5"},
       "invalid value for --send: '0xA5' (hex bytes such as \"A5 45 EA\")"},
      {{"--port", device, "--send", ""},
       "invalid value for --send: '' (hex bytes such as \"A5 45 EA\")"},
      {{"--port", capture, "--send", "A5 45 EA"}, "--send: a replayed capture takes no commands"},
      {{"--port", device, "--ranges", "16,0,4900"},
       "invalid value for --ranges: '16,0,4900' (up to three ranges 1 to 65535: ACC g, GYR "
       "deg/s, MAG uT)"},
      {{"--port", device, "--ranges", "2g"},
       "invalid value for --ranges: '2g' (up to three ranges 1 to 65535: ACC g, GYR deg/s, MAG "
       "uT)"},
      {{"--port", capture, "--speed", "0"}, "invalid value for --speed: '0' (a factor above 0)"},
      {{"--port", device, "--speed", "2"}, "--speed applies to a capture file given to --port"},
      {{"--port", device, "--qos", "1"}, "--qos needs --mqtt"},
      {{"--port", device, "--cafile", "ca.pem"}, "--cafile needs --mqtt"},
      {{"--port", device, "--mqtt", "localhost:99999"},
       "invalid value for --mqtt: 'localhost:99999' (HOST or HOST:PORT)"},
      {{"--port", device, "--mqtt", "[::1]:0"},
       "invalid value for --mqtt: '[::1]:0' (HOST or HOST:PORT)"},
      {{"--port", device, "--mqtt", "localhost", "--topic", "a/+"},
       "--topic: the topic prefix \"a/+\" holds a wildcard ('+' or '#')"},
      {{"--port", device, "--mqtt", "localhost", "--topic", "a//b"},
       "--topic: the topic prefix \"a//b\" has an empty level"},
      {{"--port", device, "--mqtt", "localhost", "--qos", "2"},
       "invalid value for --qos: '2' (0 or 1)"},
      {{"--port", device, "--mqtt", "localhost", "--batch", "70000"},
       "invalid value for --batch: '70000' (0 to 60000 ms)"},
      {{"--port", device, "--mqtt", "localhost", "--cert", "c.pem"},
       "--cert and --key go together"},
      {{"--port", device, "--mqtt", "localhost", "--cert", "c.pem", "--key", "k.pem"},
       "--cert needs --cafile (a client certificate goes with TLS)"},
      {{"--port", device, "--format", "v1"}, "--format needs --mqtt"},
      {{"--port", device, "--spool", "q"}, "--spool needs --mqtt"},
      {{"--port", device, "--mqtt", "localhost", "--spool-max", "64M"},
       "--spool-max needs --spool"},
      {{"--port", device, "--mqtt", "localhost", "--spool", "q", "--spool-max", "10K"},
       "invalid value for --spool-max: '10K' (a size such as 64M, at least 64K)"},
      {{"--port", device, "--mqtt", "localhost", "--spool", "q", "--spool-max", "5T"},
       "invalid value for --spool-max: '5T' (a size such as 64M, at least 64K)"},
      {{"--port", device, "--ha-discovery"}, "--ha-discovery needs --mqtt"},
      {{"--port", device, "--mqtt", "localhost", "--format", "json"},
       "invalid value for --format: 'json' (flat or v1)"},
      {{"--port", device, "--mqtt", "localhost", "--site", "a/b"},
       "--site is one topic level: 'a/b' holds a '/'"},
      {{"--port", device, "--mqtt", "localhost", "--device", "r#"},
       "--device: the topic prefix \"r#\" holds a wildcard ('+' or '#')"},
      {{"--port", device, "--mqtt", "localhost", "--topic", "x", "--site", "lab"},
       "--topic names the whole prefix: give it or --site/--device"},
      // The first refusal is told: the table's order, the broker's options last.
      {{"--port", device, "--duration", "-1", "--baud", "x"},
       "invalid value for --baud: 'x' (a rate in baud)"},
      {{"--port", device, "--mqtt", "localhost", "--batch", "70000", "--duration", "-1"},
       "invalid value for --duration: '-1' (seconds, above 0)"},
  };
  for (const auto& r : rows) {
    // The rows share the same assertions, so a failure's line number does not tell which row it
    // was; the joined arguments do. For the row without arguments this trace is empty.
    SCOPED_TRACE(r.args.join(u' ').toStdString());
    const CommandLine got = Parse(r.args);
    EXPECT_FALSE(got.options.has_value());
    EXPECT_EQ(got.exitCode, kExitBadOption);
    // The whole text is compared, final newline included, so a second complaint in the same output
    // would fail too. The first row expects "kq-log: Unknown option 'bogus'." and then the hint on
    // a line of its own.
    EXPECT_EQ(got.text, "kq-log: " + r.message + "\nTry 'kq-log --help'.\n");
  }
}

TEST(KqLogOptions, AcceptedLine) {
  const CommandLine got =
      Parse({"--port", "/dev/ttyUSB0", "--baud", "921600", "--model", "kq630", "--csv", "run.csv",
             "--duration", "1.5", "--reconnect", "--send", "A5 45 EA", "--mqtt", "[::1]:1884",
             "--qos", "1", "--batch", "20", "--ranges", "16,,4900"});
  // This has to stop the test, since the next statement dereferences the optional; the parser's
  // own text says why the line was refused.
  ASSERT_TRUE(got.options.has_value()) << got.text.toStdString();
  const Options& o = *got.options;
  EXPECT_EQ(o.port, "/dev/ttyUSB0");
  EXPECT_EQ(o.baud, 921600);
  // Given in lower case as kq630, so the model's name is matched without regard to case here.
  EXPECT_EQ(o.model, ModuleModel::kKq630);
  EXPECT_EQ(o.csv, "run.csv");
  EXPECT_TRUE(o.txt.isEmpty());
  EXPECT_DOUBLE_EQ(o.durationS, 1.5);
  EXPECT_TRUE(o.reconnect);
  EXPECT_EQ(o.sendText, "A5 45 EA");
  // Zero stands for a speed that was not given. It cannot be mistaken for a typed value, because
  // --speed 0 is refused.
  EXPECT_DOUBLE_EQ(o.speed, 0);
  // The places are ACC, GYR and MAG in that order, so "16,,4900" gives 16, 0, 4900. A typed 0 is
  // refused, which leaves 0 free to mean an empty place.
  EXPECT_EQ(o.ranges.fullScale[0], 16);
  EXPECT_EQ(o.ranges.fullScale[1], 0);  // left empty: not known
  EXPECT_EQ(o.ranges.fullScale[2], 4900);
  ASSERT_TRUE(o.broker.has_value());
  // The brackets part the address's own colons from the one before the port: "[::1]:1884" becomes
  // host ::1 and port 1884, with the brackets dropped.
  EXPECT_EQ(o.broker->host, "::1");
  EXPECT_EQ(o.broker->port, 1884);
  // With no --topic, --site or --device on the line, the prefix is made from the last part of the
  // port's path.
  EXPECT_EQ(o.broker->topicPrefix, "kq/ttyUSB0");
  EXPECT_EQ(o.broker->qos, 1);
  EXPECT_EQ(o.broker->batchMs, 20);
  EXPECT_EQ(o.broker->format, MqttFormat::kFlat);
  EXPECT_FALSE(o.broker->haDiscovery);
  EXPECT_TRUE(o.broker->spoolDir.isEmpty());
  // Without --mqtt there is no broker at all, rather than one with default values, so code that
  // uses it must test for it first.
  EXPECT_FALSE(Parse({"--port", "/dev/ttyUSB0"}).options->broker.has_value());
}

// The spool's bound in bytes, K, M or G (of 1024), 64M when not given.
TEST(KqLogOptions, SpoolSizes) {
  // A null size means the option is left out. The cast comes before the shift because 2 << 30 is
  // 2147483648, one more than a 32-bit int holds. "65536" and "64k" are the same size and exactly
  // the least one allowed, so the lower limit is inclusive.
  const std::pair<const char*, uint64_t> rows[] = {
      {nullptr, uint64_t(64) << 20}, {"65536", 65536},          {"64k", 64 << 10},
      {"512M", uint64_t(512) << 20}, {"2G", uint64_t(2) << 30},
  };
  for (const auto& [size, bytes] : rows) {
    // --spool-max is refused without --spool, and --spool without --mqtt, so the common part
    // carries both.
    QStringList args{"--port", "/dev/ttyUSB0", "--mqtt", "localhost", "--spool", "q"};
    if (size != nullptr) args << "--spool-max" << size;
    SCOPED_TRACE(args.join(u' ').toStdString());
    const CommandLine got = Parse(args);
    ASSERT_TRUE(got.options.has_value()) << got.text.toStdString();
    EXPECT_EQ(got.options->broker->spoolDir, "q");
    EXPECT_EQ(got.options->broker->spoolMaxBytes, bytes);
  }
}

// A topic per device: kq/SITE/DEVICE; without either, kq/ and the port's name as before.
TEST(KqLogOptions, TopicLayoutAndFormat) {
  // The arguments here are only the tail of the line. --site adds a level after kq, --device takes
  // the place of the port's name, and --topic replaces the whole prefix, kq included.
  const struct {
    QStringList args;
    QString prefix;
    MqttFormat format;
    bool discovery;
  } rows[] = {
      {{}, "kq/ttyUSB0", MqttFormat::kFlat, false},
      {{"--site", "lab"}, "kq/lab/ttyUSB0", MqttFormat::kFlat, false},
      {{"--site", "lab", "--device", "rig1"}, "kq/lab/rig1", MqttFormat::kFlat, false},
      {{"--device", "rig1", "--format", "v1"}, "kq/rig1", MqttFormat::kV1, false},
      {{"--topic", "plant/a", "--ha-discovery"}, "plant/a", MqttFormat::kFlat, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.args.join(u' ').toStdString());
    const CommandLine got =
        Parse(QStringList{"--port", "/dev/ttyUSB0", "--mqtt", "localhost"} + r.args);
    // Both optionals are tested, the outer one first, because the checks below reach through the
    // two of them.
    ASSERT_TRUE(got.options && got.options->broker) << got.text.toStdString();
    EXPECT_EQ(got.options->broker->topicPrefix, r.prefix);
    EXPECT_EQ(got.options->broker->format, r.format);
    EXPECT_EQ(got.options->broker->haDiscovery, r.discovery);
  }
}

}  // namespace
}  // namespace kq::log
