// Messages that wait on disk while the broker is away: a bounded, ordered store behind the
// publisher's memory queue.
//
// Layout: a folder of the spool's own (kq-spool.PID, made inside the folder given and removed
// with the spool) holding append-only segment files 00000000.seg, 00000001.seg, ...; each
// record a little-endian u32 payload length, u32 frame count, u8 raw flag, then the payload.
// Records are appended to the newest segment through a stdio buffer, so an append is a copy in
// memory and now and then one small write; they are read back from the oldest, and a segment
// read to its end is deleted. At the size bound the oldest segment goes whole, its frames
// counted as dropped. Not kept across a crash: a folder left by one is neither read nor
// removed (the next run makes its own beside it, named by its own process id).
//
// Not thread-safe: the publisher calls it under its own lock.
#ifndef KQ_LINK_SPOOL_H
#define KQ_LINK_SPOOL_H

#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

namespace kq {

struct SpoolRecord {
  std::string payload;
  uint64_t frames = 0;  // Euler frames the message holds; 0 for others
  bool raw = false;
};

class Spool {
 public:
  // Makes the spool's folder inside `dir` (which is made when missing). The spool, or nullptr
  // and the reason in `error`.
  static std::unique_ptr<Spool> Open(const std::filesystem::path& dir, uint64_t maxBytes,
                                     std::string& error);
  // Deletes the folder and what is still in it.
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // Appends; drops the oldest segments while the bound would be passed. False when the disk
  // refused the write (the record is then counted as dropped).
  bool Append(const SpoolRecord& record);
  // The oldest record, taken out; false when none waits.
  bool Pop(SpoolRecord& record);

  bool empty() const { return records_ == 0; }
  uint64_t frames() const { return frames_; }       // waiting
  uint64_t bytes() const { return bytes_; }         // waiting, as stored
  uint64_t droppedFrames() const { return droppedFrames_; }
  uint64_t droppedRecords() const { return droppedRecords_; }
  uint64_t droppedRaw() const { return droppedRaw_; }  // of the records, those with the flag
  const std::filesystem::path& folder() const { return folder_; }

 private:
  struct Segment {
    uint64_t index = 0;
    uint64_t bytes = 0;    // still to be read
    uint64_t frames = 0;   // still to be read
    uint64_t records = 0;  // still to be read
    uint64_t raw = 0;      // of them, with the raw flag
  };
  Spool(std::filesystem::path folder, uint64_t maxBytes);
  std::filesystem::path PathOf(uint64_t index) const;
  bool OpenWriter();
  void CloseWriter();
  void DropOldest();
  void Forget(const Segment& segment);
  void Dropped(const SpoolRecord& record);

  std::filesystem::path folder_;
  uint64_t maxBytes_;
  uint64_t segmentBytes_;
  std::deque<Segment> segments_;  // the back one is written while writer_ is open
  std::FILE* writer_ = nullptr;
  std::FILE* reader_ = nullptr;   // on segments_.front(), which is then closed for writing
  uint64_t nextIndex_ = 0;
  uint64_t bytes_ = 0;
  uint64_t frames_ = 0;
  uint64_t records_ = 0;
  uint64_t droppedFrames_ = 0;
  uint64_t droppedRecords_ = 0;
  uint64_t droppedRaw_ = 0;
};

}  // namespace kq

#endif  // KQ_LINK_SPOOL_H
