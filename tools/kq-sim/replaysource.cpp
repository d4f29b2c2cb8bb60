/*
 * Plays a file's bytes in pieces. Read takes up to kReadPiece bytes and passes them to plain_ or
 * reader_, Advance points cur_ at the next piece, and Next and NextDue copy from cur_ through
 * Take, without or with regard to record times. cur_ only views storage held elsewhere, so Read
 * does nothing until it is used up. At the end of a looped file EndOfPass starts a fresh pass;
 * Fault stops the replay for good.
 */
#include "replaysource.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace kq::sim {

ReplaySource::~ReplaySource() {
  if (fd_ >= 0) ::close(fd_);
}

bool ReplaySource::Open(const std::string& path, bool loop, std::string* error) {
  path_ = path;
  loop_ = loop;
  if (!OpenPass()) {
    *error = error_;
    return false;
  }
  return true;
}

bool ReplaySource::OpenPass() {
  // A file rewinds; a pipe or a device is opened again (a pipe waits for its next writer).
  if (fd_ < 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      Fault("cannot read " + path_ + ": " + std::strerror(errno));
      return false;
    }
  }
  // Only the state of one pass is reset. known_, header_, started_, firstUs_, lastUs_ and warned_
  // stay, so a looped file keeps its first header and does not warn twice.
  format_ = Format::kUnknown;
  eof_ = false;
  passGaveBytes_ = false;
  passRecords_ = 0;
  plain_.clear();
  reader_ = CaptureReader();
  status_ = CaptureStatus::kNeedMore;
  cur_ = {};
  return true;
}

void ReplaySource::Fault(std::string message) {
  error_ = std::move(message);
  // From here on WantsInput and Advance return at once because of done_, and the emptied cur_
  // leaves Take nothing to hand out.
  done_ = true;
  cur_ = {};
}

std::string ReplaySource::TakeWarning() { return std::exchange(warning_, std::string()); }

bool ReplaySource::WantsInput() const {
  if (done_ || eof_ || !cur_.empty()) return false;
  switch (format_) {
    case Format::kUnknown:
      return true;
    case Format::kPlain:
      return plain_.empty();
    case Format::kCapture:
      return status_ == CaptureStatus::kNeedMore;
  }
  return false;
}

// A pipe that no writer has opened yet reads as 0 bytes, just like the end of a file, so calling
// this before fd() is readable would end the pass.
void ReplaySource::Read(int64_t nowUs) {
  if (!WantsInput()) return;
  piece_.resize(kReadPiece);
  const ssize_t n = ::read(fd_, piece_.data(), piece_.size());
  if (n < 0) {
    if (errno == EAGAIN || errno == EINTR) return;
    const std::string why = std::strerror(errno);
    if (format_ == Format::kCapture) {
      reader_.Fail("reading the file failed: " + why);
    } else {
      Fault("cannot read " + path_ + ": " + why);
      return;
    }
  } else if (n == 0) {
    eof_ = true;
    if (format_ == Format::kCapture) reader_.Finish();
  }
  const std::span<const uint8_t> got(piece_.data(), n > 0 ? std::size_t(n) : 0);
  if (format_ == Format::kUnknown) {
    // The first bytes tell a capture; they are kept, so a pipe reads as well as a file.
    plain_.insert(plain_.end(), got.begin(), got.end());
    // Too few bytes to compare with the mark, so wait for more; at the end of the file even a
    // shorter one is judged.
    if (plain_.size() < kCaptureMagic.size() && !eof_) return;
    format_ = LooksLikeCapture(plain_) ? Format::kCapture : Format::kPlain;
    if (!known_) {
      // Plain bytes are known at once, a capture only when Advance meets its header.
      known_ = format_ == Format::kPlain;
      capture_ = format_ == Format::kCapture;
    }
    if (format_ == Format::kCapture) {
      reader_.Feed(plain_);
      if (eof_) reader_.Finish();
      plain_.clear();
    }
  } else if (format_ == Format::kCapture) {
    reader_.Feed(got);
  } else {
    plain_.assign(got.begin(), got.end());
  }
  Advance(nowUs);
}

void ReplaySource::Advance(int64_t nowUs) {
  if (done_ || !cur_.empty()) return;
  if (format_ == Format::kPlain) {
    if (!plain_.empty()) {
      cur_ = plain_;
      passGaveBytes_ = true;
    } else if (eof_) {
      EndOfPass(nowUs);
    }
    return;
  }
  if (format_ != Format::kCapture) return;
  for (;;) {
    status_ = reader_.Next();
    switch (status_) {
      case CaptureStatus::kNeedMore:
        return;
      case CaptureStatus::kHeader:
        if (!known_) header_ = reader_.header();
        known_ = true;
        continue;
      case CaptureStatus::kRecord: {
        const CaptureRecord& r = reader_.record();
        cur_ = r.bytes;
        curTimeUs_ = r.timeUs;
        passGaveBytes_ = true;
        ++passRecords_;
        if (!started_) {
          started_ = true;
          firstUs_ = r.timeUs;
          schedule_.SkipTo(r.timeUs, nowUs);
        }
        // The latest time is kept, so a record stamped earlier than its predecessor does not
        // shorten the span that EndOfPass rewinds.
        lastUs_ = std::max(lastUs_, r.timeUs);
        return;
      }
      case CaptureStatus::kEnd:
        EndOfPass(nowUs);
        return;
      case CaptureStatus::kError:
        if (reader_.error().kind != CaptureErrorKind::kTruncatedRecord) {
          Fault(FormatCaptureError(path_, reader_.error()));
          return;
        }
        // TakeWarning empties warning_, so this flag is what stops each looped pass from repeating
        // it.
        if (!warned_) {
          warned_ = true;
          warning_ = FormatCaptureError(path_, reader_.error()) + "; the " +
                     std::to_string(passRecords_) + " whole records before it are replayed";
        }
        EndOfPass(nowUs);
        return;
    }
  }
}

void ReplaySource::EndOfPass(int64_t nowUs) {
  // An empty file ends even when looped: nothing would ever come.
  if (!loop_ || !passGaveBytes_) {
    done_ = true;
    return;
  }
  if (!OpenPass()) return;
  // With records from 5,000,000 to 9,000,000 us the schedule goes back 4,000,000.
  if (started_) schedule_.Rewind(lastUs_ - firstUs_, nowUs);
}

std::size_t ReplaySource::Take(std::size_t max, std::vector<uint8_t>& out) {
  const std::size_t n = std::min(max, cur_.size());
  out.insert(out.end(), cur_.begin(), cur_.begin() + static_cast<std::ptrdiff_t>(n));
  cur_ = cur_.subspan(n);
  // Without this Advance would hand out the same bytes again, and WantsInput would stay false.
  if (cur_.empty() && format_ == Format::kPlain) plain_.clear();
  return n;
}

std::size_t ReplaySource::Next(std::size_t max, std::vector<uint8_t>& out, int64_t nowUs) {
  std::size_t n = 0;
  while (n < max) {
    Advance(nowUs);
    // Nothing read yet, or the end of the file: a new pass starts with a read.
    if (cur_.empty()) break;
    n += Take(max - n, out);
  }
  Advance(nowUs);  // so that WantsInput and WaitUs speak of the next piece
  return n;
}

// Mind that max and nowUs stand in the other order than in Next. A record cut by max keeps its
// curTimeUs_, so its rest is still judged by the same time on the next call.
std::size_t ReplaySource::NextDue(int64_t nowUs, std::size_t max, std::vector<uint8_t>& out) {
  if (format_ == Format::kPlain) return Next(max, out, nowUs);
  std::size_t n = 0;
  while (n < max) {
    Advance(nowUs);
    if (cur_.empty() || !schedule_.Due(curTimeUs_, nowUs)) break;
    n += Take(max - n, out);
  }
  Advance(nowUs);
  return n;
}

int64_t ReplaySource::WaitUs(int64_t nowUs) const {
  if (cur_.empty()) return ReplaySchedule::kNever;
  if (format_ == Format::kPlain) return 0;
  return schedule_.WaitUs(curTimeUs_, nowUs);
}

}  // namespace kq::sim
