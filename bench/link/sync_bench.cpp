// What syncing the capture to the disk costs the thread that writes it, at a line's rate:
// blocks of the size a KQ630 flat out at 921,600 baud gives (some 370 bytes, 250 a second),
// written paced for SECONDS into a capture in FOLDER (a real disk, not a RAM disk). Prints
// the longest and the mean time one block's write took, and how long a sync of a second's
// bytes takes on the disk (what the writer would wait if it synced itself).
//   bench_sync [FOLDER [SECONDS [BAUD]]]      defaults: . 10 921600
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "link/capturelog.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const QString folder = argc > 1 ? argv[1] : ".";
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
  const int baud = argc > 3 ? std::atoi(argv[3]) : 921600;
  constexpr int kBlocksPerSecond = 250;
  const std::size_t blockBytes = std::size_t(baud / 10 / kBlocksPerSecond);
  const std::vector<uint8_t> block(blockBytes, 0x5A);

  const QString path = QDir(folder).filePath("bench_sync.kqcap");
  QFile::remove(path);
  kq::CaptureLog log;
  if (const QString why = log.Start(path, kq::CaptureHeaderFor("KQ630", {baud}, 0));
      !why.isEmpty()) {
    std::fprintf(stderr, "bench_sync: %s\n", qPrintable(why));
    return 1;
  }
  QElapsedTimer run, one;
  run.start();
  qint64 worstNs = 0, totalNs = 0, blocks = 0;
  while (run.elapsed() < qint64(seconds * 1000)) {
    one.start();
    log.Append(block);
    const qint64 ns = one.nsecsElapsed();
    worstNs = std::max(worstNs, ns);
    totalNs += ns;
    ++blocks;
    QThread::usleep(1'000'000 / kBlocksPerSecond);
  }
  one.start();
  log.Close();
  const qint64 closeNs = one.nsecsElapsed();

  // A second's bytes, synced by the writer itself.
  QFile file(path);
  file.open(QIODevice::Append | QIODevice::Unbuffered);
  std::vector<uint8_t> second(blockBytes * kBlocksPerSecond, 0x5A);
  qint64 worstSyncNs = 0;
  for (int i = 0; i < 5; ++i) {
    file.write(reinterpret_cast<const char*>(second.data()), qint64(second.size()));
    one.start();
    ::fdatasync(file.handle());
    worstSyncNs = std::max(worstSyncNs, one.nsecsElapsed());
  }
  file.close();
  QFile::remove(path);
  std::printf("blocks written     %lld of %zu bytes, %d a second\n", static_cast<long long>(blocks),
              blockBytes, kBlocksPerSecond);
  std::printf("write of a block   mean %.1f us, worst %.2f ms (a sync a second on its thread)\n",
              double(totalNs) / double(blocks) / 1e3, double(worstNs) / 1e6);
  std::printf("close (last sync)  %.2f ms\n", double(closeNs) / 1e6);
  std::printf("a second's sync    worst %.2f ms of 5, were the writer to wait for it\n",
              double(worstSyncNs) / 1e6);
  return 0;
}
