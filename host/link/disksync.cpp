/*
 * Limits how often written data is synced: Wrote starts a background sync whose future shows later
 * calls whether it still runs, while Close waits for it and then syncs on the calling thread.
 */
#include "link/disksync.h"

#include <QtGlobal>
#include <utility>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace kq {
namespace {

void SyncData(int handle) {
#if defined(Q_OS_LINUX)
  ::fdatasync(handle);
#elif defined(Q_OS_UNIX)
  ::fsync(handle);
#else
  Q_UNUSED(handle);
#endif
}

}  // namespace

DiskSync::DiskSync(Now now, SyncFn sync)
    : now_(now ? std::move(now) : Now([] { return std::chrono::steady_clock::now(); })),
      sync_(sync ? std::move(sync) : SyncFn(SyncData)) {}

DiskSync::~DiskSync() {
  if (running_.valid()) running_.wait();
}

void DiskSync::Wrote(int handle) {
#ifdef Q_OS_UNIX
  if (handle < 0) return;
  // A write skipped here is covered by a later Wrote or by Close.
  if (running_.valid() && running_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    return;
  }
  const auto now = now_();
  if (now - last_ < kInterval) return;
  const int copy = ::dup(handle);
  // last_ is still unchanged, so the next write tries again.
  if (copy < 0) return;
  last_ = now;
  running_ = std::async(std::launch::async, [copy, sync = sync_] {
    sync(copy);
    ::close(copy);
  });
#else
  Q_UNUSED(handle);
#endif
}

void DiskSync::Close(int handle) {
  if (running_.valid()) running_.wait();
  if (handle >= 0) sync_(handle);
  last_ = {};
}

}  // namespace kq
