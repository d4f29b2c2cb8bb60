// Puts what a file was given on the disk at most once a second, on a thread of its own: a
// power cut then loses about the last second at most, and the writer never waits for the
// disk while it writes. The log and the capture write through one each.
#ifndef KQ_LINK_DISKSYNC_H
#define KQ_LINK_DISKSYNC_H

#include <chrono>
#include <functional>
#include <future>

namespace kq {

class DiskSync {
 public:
  // The longest a written byte waits before a sync of its file begins.
  static constexpr std::chrono::milliseconds kInterval{1000};

  using Now = std::function<std::chrono::steady_clock::time_point()>;
  using SyncFn = std::function<void(int handle)>;
  // The system's steady clock and data sync, unless a test gives its own.
  explicit DiskSync(Now now = {}, SyncFn sync = {});
  // Waits for a sync under way.
  ~DiskSync();
  DiskSync(const DiskSync&) = delete;
  DiskSync& operator=(const DiskSync&) = delete;

  // After a write to the file open on `handle`: a sync of it begins when none is under way
  // and the last began kInterval ago or more. The sync runs on its own copy of the handle,
  // so the file may close meanwhile.
  void Wrote(int handle);
  // Before the file on `handle` closes: everything written reaches the disk (waited for).
  void Close(int handle);

 private:
  Now now_;
  SyncFn sync_;
  std::future<void> running_;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace kq

#endif  // KQ_LINK_DISKSYNC_H
