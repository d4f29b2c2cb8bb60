#include "protocol/streamdecoder.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "protocol/frames.h"
#include "protocol/wire.h"

namespace kq {

namespace {

DecoderSink& DefaultSink() {
  static struct : DecoderSink {
    void OnFrames(const FrameRun&) override {}
  } sink;
  return sink;
}

constexpr int32_t kMaxUploadPos = wire::kMaxUploadFrameSize - 1;  // index of the last sum byte

static_assert(wire::kMaxUploadFrameSize <= FrameAssembly::kBufSize);
static_assert(wire::kKq10FrameSize <= FrameAssembly::kBufSize);

// Frames a run holds at most: a block of any size is reported in bounded pieces.
constexpr std::size_t kMaxRunFrames = 2048;

// The kinds whose frames write the same values of LiveData as a frame of `kind`.
constexpr uint32_t SameValues(FrameReport::Kind kind) {
  return FrameReport::Bit(kind) & FrameReport::kEulerKinds ? FrameReport::kEulerKinds
                                                           : FrameReport::Bit(kind);
}

}  // namespace

StreamDecoder::StreamDecoder() : StreamDecoder(DefaultSink()) {}
StreamDecoder::StreamDecoder(DecoderSink& sink) : sink_(&sink) {
  frames_.reserve(kMaxRunFrames);
  lineEnds_.reserve(kMaxRunFrames);
}

ChartGroup StreamDecoder::DecodeIncoming(const uint8_t* bytes, std::size_t count, ModuleModel model,
                                         ChartGroup selected) {
  if (bytes == nullptr) count = 0;
  AddToRxTotal(count);

  const ModelProfile* profile = ProfileOf(model);
  const FrameFamily family = profile != nullptr ? profile->frames : FrameFamily::kNone;
  EnterFamily(family);
  RepairAssembly(family);

  const uint8_t* const end = bytes + count;
  BeginRun(bytes);
  ChartGroup sampled = kGroupNone;
  switch (family) {
    case FrameFamily::kNone:
      break;
    case FrameFamily::kKq10:
      sampled = DecodeKq10(bytes, end, selected);
      break;
    case FrameFamily::kUpload:
      sampled = DecodeUpload(bytes, end, *profile, selected);
      break;
  }
  EndRun(end);
  EndBlock();
  return sampled;
}

void StreamDecoder::AddToRxTotal(std::size_t count) {
  // Summed in 64 bits; the stored value stays within int32_t until the wrap in EndBlock.
  constexpr auto kMax = std::numeric_limits<int32_t>::max();
  const auto added =
      static_cast<int64_t>(std::min<std::size_t>(count, static_cast<std::size_t>(kMax)));
  rxByteTotal =
      static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(rxByteTotal) + added, kMax));
}

void StreamDecoder::EnterFamily(FrameFamily family) {
  if (family == FrameFamily::kNone) return;  // no model: assembly waits as it is
  if (lastFamily_ != FrameFamily::kNone && lastFamily_ != family) assembly.ResetPosition();
  lastFamily_ = family;
}

void StreamDecoder::RepairAssembly(FrameFamily family) {
  // Whatever state assembly was left in, the block starts from one its assembler can finish.
  FrameAssembly& a = assembly;
  if (family == FrameFamily::kKq10) {
    if (a.pos < 0 || a.pos >= wire::kKq10FrameSize || (a.pos > 0 && a.buf[0] != wire::kKq10Head)) {
      a.ResetPosition();
    }
  } else if (family == FrameFamily::kUpload) {
    bool sane = a.pos >= 0 && a.pos <= kMaxUploadPos;
    if (sane && a.lengthSeen) {
      sane = a.headerSeen && a.dataLen >= 0 && a.dataLen <= 255 && a.pos >= 4 &&
             a.pos <= a.dataLen + 4;
    } else if (sane && a.headerSeen) {
      sane = a.pos == 2 || a.pos == 3;
    }
    if (!sane) {
      a.ResetPosition();
      a.dataLen = 0;
    }
  }
}

void StreamDecoder::BeginRun(const uint8_t* start) {
  runStart_ = start;
  frames_.clear();
  lineEnds_.clear();
  kinds_ = 0;
  before_ = liveData;
}

void StreamDecoder::EndRun(const uint8_t* upTo) {
  // liveData takes the run's latest frame of each kind; what came before it is written over.
  uint32_t left = kinds_;
  for (auto f = frames_.rbegin(); f != frames_.rend() && left != 0; ++f) {
    const uint32_t same = SameValues(f->kind);
    if ((left & same) == 0) continue;
    ApplyFrame(*f, liveData);
    left &= ~same;
  }
  if (upTo != runStart_ || !frames_.empty()) {
    const FrameRun run{{runStart_, static_cast<std::size_t>(upTo - runStart_)},
                       frames_,
                       lineEnds_,
                       kinds_,
                       &before_,
                       &liveData};
    sink_->OnFrames(run);
  }
  BeginRun(upTo);
}

void StreamDecoder::Drop(uint64_t& counter) {
  struct Count {  // also when a sink throws
    uint64_t& n;
    ~Count() { ++n; }
  } count{counter};
  if (!frames_.empty()) EndRun(runStart_ + frames_.back().end);
}

FrameReport& StreamDecoder::Accept(FrameReport::Kind kind, const uint8_t* end, std::size_t count) {
  ++counters.framesAccepted;
  FrameReport& f = frames_.emplace_back();
  f.end = static_cast<uint32_t>(end - runStart_);
  f.kind = kind;
  f.count = static_cast<uint8_t>(count);
  return f;
}

void StreamDecoder::Accepted(const FrameReport& f) {
  kinds_ |= FrameReport::Bit(f.kind);
  if (f.EndsLine()) lineEnds_.push_back(f.end);
  if (frames_.size() == kMaxRunFrames) EndRun(runStart_ + f.end);
}

void StreamDecoder::EndBlock() {
  sink_->OnBlockEnd();  // the place of the log row, when logging is on
  if (rxByteTotal > kRxByteTotalWrap) rxByteTotal = 0;
  sink_->OnRxTotal(rxByteTotal);
}

ChartGroup StreamDecoder::DecodeKq10(const uint8_t* p, const uint8_t* end, ChartGroup selected) {
  ChartGroup sampled = kGroupNone;
  while (p < end) {
    if (StepKq10(*p++) && AcceptKq10(assembly.buf.data(), p) == selected) sampled = selected;
  }
  return sampled;
}

ChartGroup StreamDecoder::DecodeUpload(const uint8_t* p, const uint8_t* end,
                                       const ModelProfile& model, ChartGroup selected) {
  ChartGroup sampled = kGroupNone;
  while (p < end) {
    std::size_t taken = 0;
    bool complete = false;
    const uint8_t* frame = assembly.buf.data();
    if (assembly.pos == 0) {
      // Waiting for a head (flags clear). Two shortcuts that give exactly what the
      // byte-by-byte rules give: bytes other than 0x5A leave pos at 0, and a frame that
      // lies whole in the block is stored, checked and dispatched at once.
      if (*p != wire::kHead) {
        const void* head = std::memchr(p, wire::kHead, static_cast<std::size_t>(end - p));
        p = head != nullptr ? static_cast<const uint8_t*>(head) : end;
        continue;
      }
      taken = TakeWholeUploadFrame(p, end, &complete);
      if (taken > 0) frame = p;
    }
    if (taken == 0) taken = StepUpload(p, end, &complete);
    p += taken;
    if (complete && DispatchUpload(model, frame, assembly.dataLen, p) == selected) {
      sampled = selected;
    }
  }
  return sampled;
}

bool StreamDecoder::StepKq10(uint8_t b) {
  FrameAssembly& a = assembly;
  if (b == wire::kKq10Head && a.pos == 0) {
    a.buf[0] = b;
    a.pos = 1;
    return false;
  }
  if (a.buf[0] == wire::kKq10Head && a.pos > 0 && a.pos < wire::kKq10FrameSize) {
    a.buf[static_cast<std::size_t>(a.pos)] = b;
    ++a.pos;
    if (a.pos == wire::kKq10FrameSize) {
      a.pos = 0;
      if (a.buf[7] == wire::kKq10Tail) return true;
      Drop(counters.tailFailures);
    }
  }
  return false;  // otherwise the byte is ignored
}

std::size_t StreamDecoder::TakeWholeUploadFrame(const uint8_t* p, const uint8_t* end,
                                                bool* complete) {
  const auto avail = static_cast<std::size_t>(end - p);
  if (avail < wire::kHeaderSize || p[1] != wire::kHead) return 0;
  const std::size_t size = std::size_t{p[3]} + 5;
  if (avail < size) return 0;
  FrameAssembly& a = assembly;
  a.dataLen = p[3];
  a.headerSeen = false;
  a.lengthSeen = false;
  *complete = Sum8Wide(p, size - 1) == p[size - 1];
  if (!*complete) Drop(counters.sumFailures);
  return size;
}

std::size_t StreamDecoder::StepUpload(const uint8_t* p, const uint8_t* end, bool* complete) {
  FrameAssembly& a = assembly;
  const uint8_t b = *p;
  if (b == wire::kHead && a.pos == 0) {
    a.buf[0] = b;
    a.pos = 1;
    return 1;
  }
  if (b == wire::kHead && a.pos == 1) {
    a.buf[1] = b;
    a.pos = 2;
    a.headerSeen = true;
    return 1;
  }
  if (a.headerSeen && a.pos > 1) {
    if (a.lengthSeen) {
      const int32_t sumPos = a.dataLen + 4;
      if (a.pos < sumPos) {
        // Data bytes: stored in order up to the sum byte, whatever their values (a 0x5A in
        // the data does not restart the frame), so a run of them is copied at once.
        const auto n =
            std::min(static_cast<std::size_t>(end - p), static_cast<std::size_t>(sumPos - a.pos));
        std::memcpy(&a.buf[static_cast<std::size_t>(a.pos)], p, n);
        a.pos += static_cast<int32_t>(n);
        return n;
      }
      if (a.pos == sumPos) {
        a.buf[static_cast<std::size_t>(a.pos)] = b;
        const bool ok = wire::Sum8(a.buf.data(), a.dataLen + 4) == b;
        a.ResetPosition();
        if (ok) {
          *complete = true;
        } else {
          Drop(counters.sumFailures);
        }
        return 1;
      }
      a.ResetPosition();  // past the sum byte: impossible, restart
      return 1;
    }
    if (a.pos > 3) {  // past the length byte without a length: impossible, restart
      a.ResetPosition();
      return 1;
    }
    a.buf[static_cast<std::size_t>(a.pos)] = b;
    if (a.pos == 3) {
      a.dataLen = b;
      a.lengthSeen = true;
    }
    ++a.pos;
    return 1;
  }
  a.pos = 0;  // the byte is dropped, and a lone 0x5A before it
  return 1;
}

ChartGroup StreamDecoder::AcceptKq10(const uint8_t* f, const uint8_t* end) {
  // AA yaw roll pitch 55
  FrameReport& r = Accept(FrameReport::kKq10Euler, end, 3);
  r.fields[0] = ReadUnsigned16(f + 3);
  r.fields[1] = ReadUnsigned16(f + 5);
  r.fields[2] = ReadUnsigned16(f + 1);
  Accepted(r);
  return kGroupEuler;
}

namespace {

// What the decoder takes from each 0x5A frame type it shows.
struct UploadShape {
  FrameReport::Kind kind;
  std::size_t fields;  // at most
  ChartGroup sample;
};

}  // namespace

ChartGroup StreamDecoder::DispatchUpload(const ModelProfile& model, const uint8_t* f,
                                         int32_t dataLen, const uint8_t* end) {
  const uint8_t type = f[2];
  const int required = RequiredDataLength(type, model);
  if (required == 0) {
    Drop(counters.unknownTypes);
    return kGroupNone;
  }
  if (dataLen < required) {  // short frames are dropped
    Drop(counters.shortFrames);
    return kGroupNone;
  }
  UploadShape shape{};
  switch (type) {
    case wire::FT_EULER:
      shape = {FrameReport::kEuler, 3, kGroupEuler};
      break;
    case wire::FT_ACC:
      shape = {FrameReport::kAcc, 3, kGroupAcc};
      break;
    case wire::FT_GYR:
      shape = {FrameReport::kGyr, 3, kGroupGyr};
      break;
    case wire::FT_MAG:
      shape = {FrameReport::kMag, 3, kGroupMag};
      break;
    case wire::FT_QUAT:
      shape = {FrameReport::kQuat, 4, kGroupNone};
      break;
    case wire::FT_STATUS:
      shape = {FrameReport::kStatus, std::min<std::size_t>(model.statusValueCount, 4), kGroupNone};
      break;
    case wire::FT_RANGE:
      shape = {FrameReport::kRanges, std::min<std::size_t>(model.rangeValueCount, 4), kGroupNone};
      break;
    case wire::FT_PID:
      shape = {FrameReport::kPid, wire::kPidGainCount, kGroupNone};
      break;
    default:
      return kGroupNone;
  }
  FrameReport& r = Accept(shape.kind, end, shape.fields);
  for (std::size_t i = 0; i < shape.fields; ++i) r.fields[i] = ReadUnsigned16(f + 4 + 2 * i);
  Accepted(r);
  return shape.sample;
}

}  // namespace kq
