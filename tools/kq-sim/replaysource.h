// The bytes of a recorded module stream for --replay, read from the file as they are played,
// so a file of any size, a pipe or a device costs a bounded amount of memory; with --loop the
// file starts again at its end. The file is a capture (docs/capture-format.md, told by its
// mark), whose records keep their arrival times, or plain bytes without times. Nothing here
// waits: the caller polls fd() while WantsInput() and calls Read when it is readable.
#ifndef KQ_SIM_REPLAYSOURCE_H
#define KQ_SIM_REPLAYSOURCE_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "protocol/capture.h"
#include "protocol/replayschedule.h"

namespace kq::sim {

class ReplaySource {
 public:
  // The most read from the file at once; the source holds at most this much of plain bytes,
  // and of a capture one record and this much more.
  static constexpr std::size_t kReadPiece = 64 * 1024;

  ReplaySource() { schedule_.SetPaused(true, 0); }
  ReplaySource(const ReplaySource&) = delete;
  ReplaySource& operator=(const ReplaySource&) = delete;
  ~ReplaySource();

  // Opens the file without reading it (a pipe without a writer opens at once). False with
  // *error set when it cannot be opened.
  bool Open(const std::string& path, bool loop, std::string* error);

  int fd() const { return fd_; }
  // True while nothing more can be handed out before the file gives more bytes.
  bool WantsInput() const;
  // Reads what the file has now (call when fd() is readable); nowUs is the wall time in
  // microseconds, as for NextDue.
  void Read(int64_t nowUs);

  // Whether the first bytes have told a capture (its header read) from plain bytes.
  bool known() const { return known_; }
  bool isCapture() const { return capture_; }
  // The capture's header (default values for plain bytes).
  const CaptureHeader& header() const { return header_; }
  // Why the replay stopped short ("FILE: byte N: ..." or "cannot read FILE: ..."); empty
  // while it goes on. Every whole record before the fault has been handed out by then.
  const std::string& error() const { return error_; }
  // A capture whose last record is cut short (its writer was stopped part-way) plays up to
  // that record; this says so, once (empty when there is nothing to say).
  std::string TakeWarning();

  // True once every byte has been handed out and no more will come (never while looping
  // over a non-empty file), or the replay stopped at a fault.
  bool done() const { return done_; }

  // Appends the next bytes, at most max of them and never across the end of the file, to
  // out; returns how many. Record times play no part (the line paces them).
  std::size_t Next(std::size_t max, std::vector<uint8_t>& out, int64_t nowUs = 0);

  // The recorded pace: as Next, but only bytes of records due by wall time nowUs, the first
  // record being due at once and each later one its recorded time after it, counted while
  // the replay runs (a loop starts again right after the last record). Plain bytes are all
  // due at once.
  std::size_t NextDue(int64_t nowUs, std::size_t max, std::vector<uint8_t>& out);
  // Wall microseconds from nowUs until the next bytes are due; ReplaySchedule::kNever while
  // paused or while they are still to be read.
  int64_t WaitUs(int64_t nowUs) const;
  // The replay's time stands still while paused (while no reader is connected); it starts
  // paused.
  void SetPaused(bool paused, int64_t nowUs) { schedule_.SetPaused(paused, nowUs); }

 private:
  enum class Format { kUnknown, kPlain, kCapture };
  // Opens the file for a pass through it; false (with error_ set) when it cannot.
  bool OpenPass();
  // Makes cur_ the next piece to hand out, from what was read; leaves it empty when there is
  // none now.
  void Advance(int64_t nowUs);
  void EndOfPass(int64_t nowUs);
  void Fault(std::string message);
  std::size_t Take(std::size_t max, std::vector<uint8_t>& out);

  std::string path_;
  bool loop_ = false;
  int fd_ = -1;
  Format format_ = Format::kUnknown;  // of this pass
  bool eof_ = false;                  // this pass has read the whole file
  bool passGaveBytes_ = false;
  std::size_t passRecords_ = 0;
  bool known_ = false;
  bool capture_ = false;
  bool done_ = false;
  CaptureHeader header_;
  std::string error_, warning_;
  bool warned_ = false;

  std::vector<uint8_t> piece_;  // the last read
  std::vector<uint8_t> plain_;  // plain bytes read and not all handed out; or the first bytes
  CaptureReader reader_;
  CaptureStatus status_ = CaptureStatus::kNeedMore;  // the reader's last answer
  std::span<const uint8_t> cur_;                     // what is left of the current piece
  uint64_t curTimeUs_ = 0;

  ReplaySchedule schedule_;
  bool started_ = false;  // the first record has been found
  uint64_t firstUs_ = 0, lastUs_ = 0;
};

}  // namespace kq::sim

#endif  // KQ_SIM_REPLAYSOURCE_H
