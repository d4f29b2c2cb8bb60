// The bytes of a recorded module stream for --replay, handed out in order; with --loop the
// file starts again at its end. The file is a capture (docs/capture-format.md, told by its
// mark), whose records keep their arrival times, or plain bytes without times.
#ifndef KQ_SIM_REPLAYSOURCE_H
#define KQ_SIM_REPLAYSOURCE_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "protocol/capture.h"

namespace kq::sim {

class ReplaySource {
 public:
  ReplaySource() = default;
  // Plain bytes.
  ReplaySource(std::vector<uint8_t> bytes, bool loop) : bytes_(std::move(bytes)), loop_(loop) {}

  // Reads the whole file. False with *error set when it cannot be read or is a corrupt
  // capture ("FILE: byte N: ..."). A capture whose last record is cut short keeps the whole
  // records before it and sets *warning (else cleared).
  bool Load(const std::string& path, bool loop, std::string* error, std::string* warning);
  // The same from a stream; name stands for the file in the messages.
  bool Read(std::istream& in, const std::string& name, bool loop, std::string* error,
            std::string* warning);

  bool isCapture() const { return capture_; }
  // The capture's header (default values for plain bytes).
  const CaptureHeader& header() const { return header_; }
  std::size_t recordCount() const { return records_.size(); }
  std::size_t byteCount() const { return bytes_.size(); }
  // Seconds from the first record to the last (0 for plain bytes).
  double span() const;

  // True once every byte has been handed out (never while looping over a non-empty file).
  bool done() const { return pos_ >= bytes_.size(); }

  // Appends the next bytes, at most max of them and never across the end of the file, to
  // out; returns how many. Record times play no part (the line paces them).
  std::size_t Next(std::size_t max, std::vector<uint8_t>& out);

  // The recorded pace: as Next, but only bytes of records due by elapsed seconds of replay,
  // the first record being due at 0 and each later one its recorded time after the first
  // (a loop starts again right after the last record). Plain bytes are all due at once.
  std::size_t NextDue(double elapsed, std::size_t max, std::vector<uint8_t>& out);
  // Seconds of replay at which the next bytes are due; only meaningful while !done().
  double NextDueAt() const;

 private:
  struct Mark {
    std::size_t end;  // offset in bytes_ just past the record
    uint64_t timeUs;
  };
  // Hands out up to max bytes of the current record (or of plain bytes up to the end).
  std::size_t Take(std::size_t max, std::vector<uint8_t>& out);

  std::vector<uint8_t> bytes_;  // every record's bytes, back to back
  std::vector<Mark> records_;   // empty for plain bytes
  bool capture_ = false;
  CaptureHeader header_;
  bool loop_ = false;
  std::size_t pos_ = 0;
  std::size_t record_ = 0;   // the record pos_ is in
  uint64_t loopBaseUs_ = 0;  // replay time added by the loops so far
};

}  // namespace kq::sim

#endif  // KQ_SIM_REPLAYSOURCE_H
