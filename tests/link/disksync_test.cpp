#include "link/disksync.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace kq {
namespace {

using std::chrono::milliseconds;

// Writes at chosen times: a sync begins at the first, then only once a second has passed
// since the last began and none is under way; a close waits for the one under way and syncs
// once more. A sync while writing runs on a copy of the handle, the one at close on the file's.
TEST(DiskSync, SyncsAtMostOnceASecondNeverTwoAtOnceAndAtClose) {
  QTemporaryDir dir;
  QFile file(dir.filePath("log.TXT"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const int handle = file.handle();
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  std::atomic<bool> slowDisk{false};  // a sync runs until this is cleared
  std::atomic<int> running{0}, mostAtOnce{0};
  std::mutex lock;
  std::vector<bool> onFilesHandle;  // one a sync ended
  DiskSync sync([&] { return now; },
                [&](int h) {
                  mostAtOnce = std::max(mostAtOnce.load(), ++running);
                  while (slowDisk) std::this_thread::yield();
                  --running;
                  const std::lock_guard hold(lock);
                  onFilesHandle.push_back(h == handle);
                });
  auto ended = [&] {
    const std::lock_guard hold(lock);
    return onFilesHandle.size();
  };
  auto writeAt = [&](int ms) {
    now = std::chrono::steady_clock::time_point{std::chrono::hours(1)} + milliseconds(ms);
    sync.Wrote(handle);
  };

  writeAt(0);
  while (ended() < 1) std::this_thread::yield();
  writeAt(500);  // too soon
  slowDisk = true;
  writeAt(1000);  // begins, and takes its time
  writeAt(3000);  // one is under way
  slowDisk = false;
  // Two seconds after the last began: the first write once it is over begins the next.
  while (ended() < 3) writeAt(3000);
  writeAt(3999);  // too soon
  sync.Close(handle);
  EXPECT_EQ(onFilesHandle, (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(mostAtOnce, 1);
}

}  // namespace
}  // namespace kq
