/*
 * Holds a recorded stream in memory and hands it out in pieces, either as fast as asked or by its
 * recorded times. Loading fills one flat byte array and, for a capture, a list of each record's
 * end offset and time; that list stays empty for a plain file. Take moves the byte position and
 * record index together, and Next and NextDue call it in a loop.
 */
#include "replaysource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>

namespace kq::sim {

bool ReplaySource::Load(const std::string& path, bool loop, std::string* error,
                        std::string* warning) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  return Read(in, path, loop, error, warning);
}

bool ReplaySource::Read(std::istream& in, const std::string& name, bool loop, std::string* error,
                        std::string* warning) {
  *this = ReplaySource();
  loop_ = loop;
  warning->clear();
  // The first bytes tell a capture; they are kept, so a pipe reads as well as a file.
  std::vector<uint8_t> first(kCaptureMagic.size());
  in.read(reinterpret_cast<char*>(first.data()), static_cast<std::streamsize>(first.size()));
  // A file shorter than the magic keeps just the bytes it has.
  first.resize(static_cast<std::size_t>(in.gcount()));
  if (!LooksLikeCapture(first)) {
    bytes_ = std::move(first);
    if (!in.bad())
      bytes_.insert(bytes_.end(), std::istreambuf_iterator<char>(in),
                    std::istreambuf_iterator<char>());
    if (in.bad()) {
      *error = "cannot read " + name;
      return false;
    }
    return true;
  }

  capture_ = true;
  CaptureReader reader;
  reader.Feed(first);
  for (;;) {
    switch (NextFromStream(in, reader)) {
      case CaptureStatus::kHeader:
        header_ = reader.header();
        break;
      case CaptureStatus::kRecord: {
        const CaptureRecord& r = reader.record();
        bytes_.insert(bytes_.end(), r.bytes.begin(), r.bytes.end());
        // Two records of 10 and 6 bytes get the ends 10 and 16.
        records_.push_back({bytes_.size(), r.timeUs});
        break;
      }
      case CaptureStatus::kError:
        if (reader.error().kind != CaptureErrorKind::kTruncatedRecord) {
          *error = FormatCaptureError(name, reader.error());
          return false;
        }
        *warning = FormatCaptureError(name, reader.error()) + "; the " +
                   std::to_string(records_.size()) + " whole records before it are replayed";
        return true;
      case CaptureStatus::kEnd:
      case CaptureStatus::kNeedMore:
        return true;
    }
  }
}

double ReplaySource::span() const {
  if (records_.empty()) return 0;
  return static_cast<double>(records_.back().timeUs - records_.front().timeUs) * 1e-6;
}

// Copies at most max bytes and stops at the end of the current record. With ends 10 and 16 and
// pos_ at 4, it gives 6 bytes and moves to record 1.
std::size_t ReplaySource::Take(std::size_t max, std::vector<uint8_t>& out) {
  const std::size_t end = records_.empty() ? bytes_.size() : records_[record_].end;
  const std::size_t n = std::min(max, end - pos_);
  const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(pos_);
  out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(n));
  pos_ += n;
  if (!records_.empty() && pos_ == end) ++record_;
  if (pos_ == bytes_.size() && loop_) {
    pos_ = 0;
    record_ = 0;
    // Shifts the next pass by the span, so its first record is due together with the last one of
    // this pass.
    if (!records_.empty()) loopBaseUs_ += records_.back().timeUs - records_.front().timeUs;
  }
  return n;
}

std::size_t ReplaySource::Next(std::size_t max, std::vector<uint8_t>& out) {
  std::size_t n = 0;
  while (n < max && !done()) {
    // Noted before Take, which may reset record_; pos_ at 0 afterwards means it wrapped.
    const bool lastPiece = records_.empty() || record_ + 1 == records_.size();
    n += Take(max - n, out);
    if (lastPiece && (pos_ == 0 || done())) break;  // never across the end of the file
  }
  return n;
}

// A record cut off by max goes on in the next call, as it is already due.
std::size_t ReplaySource::NextDue(double elapsed, std::size_t max, std::vector<uint8_t>& out) {
  if (records_.empty()) return Next(max, out);
  std::size_t n = 0;
  while (n < max && !done() && NextDueAt() <= elapsed) {
    const bool lastRecord = record_ + 1 == records_.size();
    n += Take(max - n, out);
    if (lastRecord && (pos_ == 0 || done())) break;
  }
  return n;
}

// Records stamped 2.0 s and 5.5 s are due at 0 and 3.5, and on the second pass at 3.5 and 7.0.
double ReplaySource::NextDueAt() const {
  if (records_.empty() || record_ >= records_.size()) return 0;
  return static_cast<double>(records_[record_].timeUs - records_.front().timeUs + loopBaseUs_) *
         1e-6;
}

}  // namespace kq::sim
