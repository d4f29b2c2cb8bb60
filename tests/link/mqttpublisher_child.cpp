// Publishes Euler frames to a broker until it is killed, for the test of the last will: a
// process ended by SIGKILL says no goodbye, so only the broker can tell that it went.
// Usage: mqttpublisher_child PORT PREFIX. Ends by itself after a minute.
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <thread>

#include "link/mqttpublisher.h"
#include "protocol/clock.h"

namespace {

class ProcessClock : public kq::Clock {
 public:
  kq::LogTimestamp LocalNow() const override { return {}; }
  int64_t MonotonicMs() const override { return Ms<std::chrono::steady_clock>(); }
  int64_t UtcMs() const override { return Ms<std::chrono::system_clock>(); }

 private:
  template <typename C>
  static int64_t Ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(C::now().time_since_epoch())
        .count();
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PORT PREFIX\n", argv[0]);
    return 2;
  }
  kq::MqttConfig config;
  config.host = QStringLiteral("127.0.0.1");
  config.port = QString::fromLocal8Bit(argv[1]).toInt();
  config.topicPrefix = QString::fromLocal8Bit(argv[2]);
  const ProcessClock clock;
  kq::MqttPublisher publisher(config, clock);
  if (const QString why = publisher.Start(); !why.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(why));
    return 1;
  }
  kq::LiveData live;
  for (int i = 0; i < 6000; ++i) {
    live.roll = float(i % 360);
    publisher.Publish(live);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}
