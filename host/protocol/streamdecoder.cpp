#include "protocol/streamdecoder.h"

#include <algorithm>
#include <cstring>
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

StreamDecoder::StreamDecoder() : sink_(&DefaultSink()) {}
StreamDecoder::StreamDecoder(DecoderSink& sink) : sink_(&sink) {}

void StreamDecoder::DecodeIncoming(const uint8_t* bytes, std::size_t count) {
  if (bytes == nullptr) count = 0;

  // Step 1, formed in 64 bits (mend 4); the stored value stays within int32_t.
  const auto added = static_cast<int64_t>(
      std::min<std::size_t>(count, static_cast<std::size_t>(std::numeric_limits<int32_t>::max())));
  const int64_t total = std::min<int64_t>(static_cast<int64_t>(rxByteTotal) + added,
                                          std::numeric_limits<int32_t>::max());
  rxByteTotal = static_cast<int32_t>(total);

  Family family = Family::kNone;
  if (model == ModuleModel::kKq10) family = Family::kKq10;
  if (UsesUploadFrames(model)) family = Family::kUpload;

  // Mend 3: a change of assembler family starts assembly afresh.
  if (family != Family::kNone) {
    if (lastFamily_ != Family::kNone && lastFamily_ != family) assembly.ResetPosition();
    lastFamily_ = family;
  }

  // Mend 2: whatever state assembly was left in, start the call from a consistent one.
  FrameAssembly& a = assembly;
  if (family == Family::kKq10) {
    if (a.pos < 0 || a.pos >= wire::kKq10FrameSize || (a.pos > 0 && a.buf[0] != wire::kKq10Head)) {
      a.ResetPosition();
    }
  } else if (family == Family::kUpload) {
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

  const uint8_t* p = bytes;
  const uint8_t* const end = bytes + count;
  const uint8_t* run = bytes;  // first byte whose hex text is not reported yet
  auto flushHex = [&](const uint8_t* upTo) {
    if (upTo > run) sink_->OnHexBytes({run, static_cast<std::size_t>(upTo - run)});
    run = upTo;
  };

  // Step 2: hex text of every byte, and the model's assembler.
  switch (family) {
    case Family::kNone:
      break;
    case Family::kKq10:
      while (p < end) {
        const uint8_t b = *p++;
        if (StepKq10(b)) {
          flushHex(p);
          AcceptKq10();
        }
      }
      break;
    case Family::kUpload:
      while (p < end) {
        if (a.pos == 0) {
          // Waiting for a head (flags clear). Two shortcuts that give exactly what the
          // byte-by-byte rules give: bytes other than 0x5A leave pos at 0, and a frame that
          // lies whole in the block is stored, checked and dispatched at once.
          if (*p != wire::kHead) {
            const void* head = std::memchr(p, wire::kHead, static_cast<std::size_t>(end - p));
            p = head != nullptr ? static_cast<const uint8_t*>(head) : end;
            continue;
          }
          const auto avail = static_cast<std::size_t>(end - p);
          if (avail >= wire::kHeaderSize && p[1] == wire::kHead) {
            const std::size_t size = std::size_t{p[3]} + 5;
            if (avail >= size) {
              std::memcpy(a.buf.data(), p, size);
              a.dataLen = p[3];
              a.headerSeen = false;
              a.lengthSeen = false;
              const bool ok = wire::Sum8(p, static_cast<int>(size - 1)) == p[size - 1];
              p += size;
              if (ok) {
                flushHex(p);
                DispatchUpload();
              } else {
                ++counters.sumFailures;
              }
              continue;
            }
          }
        }
        bool complete = false;
        p += StepUpload(p, end, &complete);
        if (complete) {
          flushHex(p);
          DispatchUpload();
        }
      }
      break;
  }
  flushHex(end);

  // Step 3: the log row, when logging is on.
  sink_->OnBlockEnd();
  // Step 4.
  if (rxByteTotal > kRxByteTotalWrap) rxByteTotal = 0;
  sink_->OnRxTotal(rxByteTotal);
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
      a.ResetPosition();  // past the sum byte: impossible, restart (mend 2)
      return 1;
    }
    if (a.pos > 3) {  // past the length byte without a length: impossible (mend 2)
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

void StreamDecoder::AcceptKq10() {
  const uint8_t* f = assembly.buf.data();
  ++counters.framesAccepted;
  sink_->OnLineEnd();
  liveData.roll = AngleFromRaw(ReadSigned16(f + 3));
  liveData.pitch = AngleFromRaw(ReadSigned16(f + 5));
  liveData.yaw = AngleFromRaw(ReadSigned16(f + 1));
  sink_->OnAngleStats(liveData);
  sink_->OnEuler(liveData);
  sink_->OnAttitude(liveData, AttitudeMapping::kKq10);
  RaiseChartGroup(kGroupEuler);
}

void StreamDecoder::DispatchUpload() {
  const uint8_t* f = assembly.buf.data();
  const uint8_t type = f[2];
  const int required = RequiredDataLength(type, model);
  if (required == 0) {
    ++counters.unknownTypes;
    return;
  }
  if (assembly.dataLen < required) {  // mend 1
    ++counters.shortFrames;
    return;
  }
  ++counters.framesAccepted;

  auto readTriple = [f](int16_t(&xyz)[3]) {
    xyz[0] = ReadSigned16(f + 4);
    xyz[1] = ReadSigned16(f + 6);
    xyz[2] = ReadSigned16(f + 8);
  };

  switch (type) {
    case wire::FT_EULER:
      sink_->OnLineEnd();
      liveData.roll = AngleFromRaw(ReadSigned16(f + 4));
      liveData.pitch = AngleFromRaw(ReadSigned16(f + 6));
      liveData.yaw = AngleFromRaw(ReadSigned16(f + 8));
      sink_->OnAngleStats(liveData);
      sink_->OnEuler(liveData);
      sink_->OnAttitude(liveData, AttitudeMapping::kUpload);
      RaiseChartGroup(kGroupEuler);
      break;
    case wire::FT_ACC:
      sink_->OnLineEnd();
      readTriple(liveData.acc);
      sink_->OnTriple(kGroupAcc, liveData);
      RaiseChartGroup(kGroupAcc);
      break;
    case wire::FT_GYR:
      sink_->OnLineEnd();
      readTriple(liveData.gyr);
      sink_->OnTriple(kGroupGyr, liveData);
      RaiseChartGroup(kGroupGyr);
      break;
    case wire::FT_MAG:
      sink_->OnLineEnd();
      readTriple(liveData.mag);
      sink_->OnTriple(kGroupMag, liveData);
      RaiseChartGroup(kGroupMag);
      break;
    case wire::FT_QUAT:
      sink_->OnLineEnd();
      for (int i = 0; i < 4; ++i) liveData.quat[i] = QuatFromRaw(ReadSigned16(f + 4 + 2 * i));
      sink_->OnQuaternion(liveData);
      break;
    case wire::FT_STATUS: {
      const std::size_t n = model == ModuleModel::kKq630 ? 4 : 2;
      uint16_t values[4] = {};
      for (std::size_t i = 0; i < n; ++i) values[i] = ReadUnsigned16(f + 4 + 2 * i);
      sink_->OnStatus({values, n});
      break;
    }
    case wire::FT_RANGE: {
      const std::size_t n = model == ModuleModel::kKq630 ? 3 : 2;
      uint16_t values[3] = {};
      for (std::size_t i = 0; i < n; ++i) values[i] = ReadUnsigned16(f + 4 + 2 * i);
      sink_->OnRanges({values, n});
      break;
    }
    case wire::FT_PID: {
      sink_->OnLineEnd();
      PidGains gains{};
      for (std::size_t i = 0; i < gains.size(); ++i) gains[i] = ReadUnsigned16(f + 4 + 2 * i);
      sink_->OnPid(gains);
      break;
    }
    default:
      break;
  }
}

}  // namespace kq
