#include "protocol/streamdecoder.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "protocol/frames.h"
#include "protocol/wire.h"

namespace kq {

namespace {

NullSink& DefaultSink() {
  static NullSink sink;
  return sink;
}

constexpr int32_t kMaxUploadPos = wire::kMaxUploadFrameSize - 1;  // index of the last sum byte

static_assert(wire::kMaxUploadFrameSize <= FrameAssembly::kBufSize);
static_assert(wire::kKq10FrameSize <= FrameAssembly::kBufSize);

}  // namespace

// The hex text of a block goes out in runs: every byte up to the end of an accepted frame
// before that frame's calls, the rest at the end of the block.
class StreamDecoder::HexRun {
 public:
  HexRun(DecoderSink& sink, const uint8_t* start) : sink_(sink), next_(start) {}
  void ReportUpTo(const uint8_t* upTo) {
    if (upTo > next_) sink_.OnHexBytes({next_, static_cast<std::size_t>(upTo - next_)});
    next_ = upTo;
  }

 private:
  DecoderSink& sink_;
  const uint8_t* next_;  // first byte whose hex text is not reported yet
};

StreamDecoder::StreamDecoder() : sink_(&DefaultSink()) {}
StreamDecoder::StreamDecoder(DecoderSink& sink) : sink_(&sink) {}

ChartGroup StreamDecoder::DecodeIncoming(const uint8_t* bytes, std::size_t count, ModuleModel model,
                                         ChartGroup selected) {
  if (bytes == nullptr) count = 0;
  AddToRxTotal(count);

  const ModelProfile* profile = ProfileOf(model);
  const FrameFamily family = profile != nullptr ? profile->frames : FrameFamily::kNone;
  EnterFamily(family);
  RepairAssembly(family);

  const uint8_t* const end = bytes + count;
  HexRun hex(*sink_, bytes);
  ChartGroup sampled = kGroupNone;
  switch (family) {
    case FrameFamily::kNone:
      break;
    case FrameFamily::kKq10:
      sampled = DecodeKq10(bytes, end, selected, hex);
      break;
    case FrameFamily::kUpload:
      sampled = DecodeUpload(bytes, end, *profile, selected, hex);
      break;
  }
  hex.ReportUpTo(end);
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

void StreamDecoder::EndBlock() {
  sink_->OnBlockEnd();  // the place of the log row, when logging is on
  if (rxByteTotal > kRxByteTotalWrap) rxByteTotal = 0;
  sink_->OnRxTotal(rxByteTotal);
}

ChartGroup StreamDecoder::DecodeKq10(const uint8_t* p, const uint8_t* end, ChartGroup selected,
                                     HexRun& hex) {
  ChartGroup sampled = kGroupNone;
  while (p < end) {
    if (StepKq10(*p++)) {
      hex.ReportUpTo(p);
      if (AcceptKq10() == selected) sampled = selected;
    }
  }
  return sampled;
}

ChartGroup StreamDecoder::DecodeUpload(const uint8_t* p, const uint8_t* end,
                                       const ModelProfile& model, ChartGroup selected,
                                       HexRun& hex) {
  ChartGroup sampled = kGroupNone;
  while (p < end) {
    std::size_t taken = 0;
    bool complete = false;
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
    }
    if (taken == 0) taken = StepUpload(p, end, &complete);
    p += taken;
    if (complete) {
      hex.ReportUpTo(p);
      if (DispatchUpload(model) == selected) sampled = selected;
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
      ++counters.tailFailures;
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
  std::memcpy(a.buf.data(), p, size);
  a.dataLen = p[3];
  a.headerSeen = false;
  a.lengthSeen = false;
  *complete = wire::Sum8(p, static_cast<int>(size - 1)) == p[size - 1];
  if (!*complete) ++counters.sumFailures;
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
          ++counters.sumFailures;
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

ChartGroup StreamDecoder::AcceptKq10() {
  const uint8_t* f = assembly.buf.data();
  ++counters.framesAccepted;
  return ReportAngles(f + 3, f + 5, f + 1, AttitudeMapping::kKq10);
}

ChartGroup StreamDecoder::DispatchUpload(const ModelProfile& model) {
  const uint8_t* f = assembly.buf.data();
  const uint8_t type = f[2];
  const int required = RequiredDataLength(type, model);
  if (required == 0) {
    ++counters.unknownTypes;
    return kGroupNone;
  }
  if (assembly.dataLen < required) {  // short frames are dropped
    ++counters.shortFrames;
    return kGroupNone;
  }
  ++counters.framesAccepted;
  switch (type) {
    case wire::FT_EULER:
      return ReportAngles(f + 4, f + 6, f + 8, AttitudeMapping::kUpload);
    case wire::FT_ACC:
      return ReportTriple(kGroupAcc, liveData.acc);
    case wire::FT_GYR:
      return ReportTriple(kGroupGyr, liveData.gyr);
    case wire::FT_MAG:
      return ReportTriple(kGroupMag, liveData.mag);
    case wire::FT_QUAT:
      return ReportQuaternion();
    case wire::FT_STATUS:
      return ReportValues(model.statusValueCount, &DecoderSink::OnStatus);
    case wire::FT_RANGE:
      return ReportValues(model.rangeValueCount, &DecoderSink::OnRanges);
    case wire::FT_PID:
      return ReportPid();
    default:
      return kGroupNone;
  }
}

ChartGroup StreamDecoder::ReportAngles(const uint8_t* roll, const uint8_t* pitch,
                                       const uint8_t* yaw, AttitudeMapping mapping) {
  sink_->OnLineEnd();
  liveData.roll = AngleFromRaw(ReadSigned16(roll));
  liveData.pitch = AngleFromRaw(ReadSigned16(pitch));
  liveData.yaw = AngleFromRaw(ReadSigned16(yaw));
  sink_->OnAngleStats(liveData);
  sink_->OnEuler(liveData);
  sink_->OnAttitude(liveData, mapping);
  return kGroupEuler;
}

ChartGroup StreamDecoder::ReportTriple(ChartGroup group, int16_t (&xyz)[3]) {
  const uint8_t* f = assembly.buf.data();
  sink_->OnLineEnd();
  for (std::size_t i = 0; i < 3; ++i) xyz[i] = ReadSigned16(f + 4 + 2 * i);
  sink_->OnTriple(group, liveData);
  return group;
}

ChartGroup StreamDecoder::ReportQuaternion() {
  const uint8_t* f = assembly.buf.data();
  sink_->OnLineEnd();
  for (std::size_t i = 0; i < 4; ++i) liveData.quat[i] = QuatFromRaw(ReadSigned16(f + 4 + 2 * i));
  sink_->OnQuaternion(liveData);
  return kGroupNone;
}

ChartGroup StreamDecoder::ReportValues(std::size_t n,
                                       void (DecoderSink::*show)(std::span<const uint16_t>)) {
  // Status and range values: no line end.
  const uint8_t* f = assembly.buf.data();
  uint16_t values[4] = {};
  n = std::min(n, std::size(values));
  for (std::size_t i = 0; i < n; ++i) values[i] = ReadUnsigned16(f + 4 + 2 * i);
  (sink_->*show)({values, n});
  return kGroupNone;
}

ChartGroup StreamDecoder::ReportPid() {
  const uint8_t* f = assembly.buf.data();
  sink_->OnLineEnd();
  PidGains gains{};
  for (std::size_t i = 0; i < gains.size(); ++i) gains[i] = ReadUnsigned16(f + 4 + 2 * i);
  sink_->OnPid(gains);
  return kGroupNone;
}

}  // namespace kq
