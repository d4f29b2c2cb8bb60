#include "link/disksync.h"

#include <QtGlobal>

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

DiskSync::~DiskSync() {
  if (running_.valid()) running_.wait();
}

void DiskSync::Wrote(int handle) {
#ifdef Q_OS_UNIX
  if (handle < 0) return;
  if (running_.valid() && running_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < kInterval) return;
  const int copy = ::dup(handle);
  if (copy < 0) return;
  last_ = now;
  running_ = std::async(std::launch::async, [copy] {
    SyncData(copy);
    ::close(copy);
  });
#else
  Q_UNUSED(handle);
#endif
}

void DiskSync::Close(int handle) {
  if (running_.valid()) running_.wait();
  if (handle >= 0) SyncData(handle);
  last_ = {};
}

}  // namespace kq
