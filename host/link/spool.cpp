/*
 * Keeps a bounded first-in, first-out queue of records in numbered segment files. Append() writes
 * to the newest segment and Pop() reads from the oldest; a segment is never written and read at
 * once, so the writer is closed before its file is opened for reading. Counters per segment and
 * for the whole queue cover unread records only and must change together. When the bound is
 * reached whole segments go, oldest first, and their unread contents are added to the dropped
 * totals.
 */
#include "link/spool.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <system_error>

namespace kq {
namespace {

// Payload size in 4 bytes, frames in 4, the raw flag in 1; Append() and Pop() must agree on this
// layout.
constexpr std::size_t kHeaderBytes = 9;
// Small enough that dropping the oldest segment loses a small part of the bound.
constexpr uint64_t kSegmentsPerBound = 16;
// A bound of 1048576 gives segments of 65536 bytes; one of 16384 would give 1024, so this floor
// applies.
constexpr uint64_t kLeastSegmentBytes = 4096;

// Lowest byte first whatever the machine's own order: 300 is stored as 2C 01 00 00.
void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}
uint32_t GetU32(const uint8_t* at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t(at[i]) << (8 * i);
  return value;
}

}  // namespace

std::unique_ptr<Spool> Spool::Open(const std::filesystem::path& dir, uint64_t maxBytes,
                                   std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "cannot make the spool folder " + dir.string() + ": " + ec.message();
    return nullptr;
  }
  const std::filesystem::path folder = dir / ("kq-spool." + std::to_string(::getpid()));
  // The process id keeps running programs apart. An existing folder returns false with no error
  // set, and is refused, since the destructor deletes the whole folder.
  if (!std::filesystem::create_directory(folder, ec)) {
    error = "cannot make the spool folder " + folder.string() + ": " +
            (ec ? ec.message() : std::string("it exists already"));
    return nullptr;
  }
  return std::unique_ptr<Spool>(new Spool(folder, maxBytes));
}

Spool::Spool(std::filesystem::path folder, uint64_t maxBytes)
    : folder_(std::move(folder)),
      maxBytes_(maxBytes),
      segmentBytes_(std::max(kLeastSegmentBytes, maxBytes / kSegmentsPerBound)) {}

// Both files are closed before the folder goes. Records still unread go with it: the spool does
// not outlive its object.
Spool::~Spool() {
  CloseWriter();
  if (reader_ != nullptr) std::fclose(reader_);
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

std::filesystem::path Spool::PathOf(uint64_t index) const {
  std::array<char, 16> name{};
  std::snprintf(name.data(), name.size(), "%08llu.seg", static_cast<unsigned long long>(index));
  return folder_ / name.data();
}

bool Spool::OpenWriter() {
  writer_ = std::fopen(PathOf(nextIndex_).c_str(), "wb");
  if (writer_ == nullptr) return false;
  // The index moves on only after a successful open, and numbers are not reused. While writer_ is
  // set, it belongs to segments_.back().
  segments_.push_back({nextIndex_++, 0, 0, 0});
  return true;
}

void Spool::CloseWriter() {
  if (writer_ == nullptr) return;
  std::fclose(writer_);
  writer_ = nullptr;
}

void Spool::Forget(const Segment& segment) {
  bytes_ -= segment.bytes;
  frames_ -= segment.frames;
  records_ -= segment.records;
}

void Spool::DropOldest() {
  const Segment oldest = segments_.front();
  // With a single segment left, the writer may be on the very file about to be removed.
  if (segments_.size() == 1) CloseWriter();
  // An open reader is always on the oldest segment, so it goes too.
  if (reader_ != nullptr) {
    std::fclose(reader_);
    reader_ = nullptr;
  }
  std::error_code ec;
  std::filesystem::remove(PathOf(oldest.index), ec);
  droppedFrames_ += oldest.frames;
  droppedRecords_ += oldest.records;
  droppedRaw_ += oldest.raw;
  Forget(oldest);
  segments_.pop_front();
}

void Spool::Dropped(const SpoolRecord& record) {
  droppedFrames_ += record.frames;
  ++droppedRecords_;
  droppedRaw_ += record.raw ? 1 : 0;
}

bool Spool::Append(const SpoolRecord& record) {
  const uint64_t size = kHeaderBytes + record.payload.size();
  while (!segments_.empty() && bytes_ + size > maxBytes_) DropOldest();
  // This record could not fit even an empty spool. It is counted as dropped, but the result is
  // true, as false is for file errors.
  if (size > maxBytes_) {
    Dropped(record);
    return true;
  }
  // The size is tested before the write, so a segment can pass segmentBytes_ by up to one record,
  // and no record is split over two files.
  if (writer_ != nullptr && segments_.back().bytes >= segmentBytes_) CloseWriter();
  if (writer_ == nullptr && !OpenWriter()) {
    Dropped(record);
    return false;
  }
  std::array<uint8_t, kHeaderBytes> header{};
  PutU32(header.data(), uint32_t(record.payload.size()));
  PutU32(header.data() + 4, uint32_t(record.frames));
  header[8] = record.raw ? 1 : 0;
  if (std::fwrite(header.data(), 1, header.size(), writer_) != header.size() ||
      std::fwrite(record.payload.data(), 1, record.payload.size(), writer_) !=
          record.payload.size()) {
    Dropped(record);
    return false;
  }
  Segment& newest = segments_.back();
  newest.bytes += size;
  newest.frames += record.frames;
  ++newest.records;
  newest.raw += record.raw ? 1 : 0;
  bytes_ += size;
  frames_ += record.frames;
  ++records_;
  return true;
}

bool Spool::Pop(SpoolRecord& record) {
  // A fully read segment goes; the one being written is closed first so that all of it is read.
  while (!segments_.empty() && segments_.front().records == 0 &&
         (segments_.size() > 1 || writer_ == nullptr)) {
    if (reader_ != nullptr) std::fclose(reader_);
    reader_ = nullptr;
    std::error_code ec;
    std::filesystem::remove(PathOf(segments_.front().index), ec);
    segments_.pop_front();
  }
  if (records_ == 0) return false;
  if (reader_ == nullptr) {
    // Closing flushes what stdio still buffers, so the reader sees whole records; the next
    // Append() starts a new segment.
    if (segments_.size() == 1) CloseWriter();
    reader_ = std::fopen(PathOf(segments_.front().index).c_str(), "rb");
    if (reader_ == nullptr) {
      DropOldest();
      // DropOldest() takes one segment away each time, so the repeated calls end at the latest
      // with an empty queue and false.
      return Pop(record);
    }
  }
  std::array<uint8_t, kHeaderBytes> header{};
  Segment& oldest = segments_.front();
  bool ok = std::fread(header.data(), 1, header.size(), reader_) == header.size();
  if (ok) {
    record.payload.resize(GetU32(header.data()));
    record.frames = GetU32(header.data() + 4);
    record.raw = header[8] != 0;
    ok = std::fread(record.payload.data(), 1, record.payload.size(), reader_) ==
         record.payload.size();
  }
  if (!ok) {  // the file was cut short under us: what is left of it is lost, and counted
    DropOldest();
    return Pop(record);
  }
  const uint64_t size = kHeaderBytes + record.payload.size();
  // Records handed out leave the counters at once, though their file stays until it is read
  // through. If the segment is dropped later, only its unread rest counts as lost.
  oldest.bytes -= size;
  oldest.frames -= record.frames;
  --oldest.records;
  oldest.raw -= record.raw ? 1 : 0;
  bytes_ -= size;
  frames_ -= record.frames;
  --records_;
  return true;
}

}  // namespace kq
