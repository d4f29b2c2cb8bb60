#include "recording.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "protocol/capture.h"
#include "protocol/csvrow.h"
#include "protocol/decodersink.h"
#include "protocol/modulemodel.h"
#include "protocol/streamdecoder.h"

namespace kq::analyze {

namespace {

using analysis::Error;
using analysis::ErrorKind;

// Pairs Euler and quaternion frames that stand next to each other in the stream, whichever
// comes first; a frame whose neighbour is of its own kind stays alone.
class AttitudePairs {
 public:
  void Euler(double t, float roll, float pitch, float yaw) {
    if (pending_ == kQuat) {
      Emit(t, roll, pitch, yaw, quat_);
      return;
    }
    if (pending_ == kEuler) ++unpaired;
    pending_ = kEuler;
    t_ = t;
    euler_ = {roll, pitch, yaw};
  }
  void Quat(double t, const std::array<double, 4>& q) {
    if (pending_ == kEuler) {
      Emit(t_, euler_[0], euler_[1], euler_[2], q);
      return;
    }
    if (pending_ == kQuat) ++unpaired;
    pending_ = kQuat;
    t_ = t;
    quat_ = q;
  }
  void Finish() {
    if (pending_ != kNone) ++unpaired;
    pending_ = kNone;
  }
  std::vector<analysis::AttitudeSample> samples;
  std::size_t unpaired = 0;

 private:
  enum Pending { kNone, kEuler, kQuat };
  void Emit(double t, double roll, double pitch, double yaw, const std::array<double, 4>& q) {
    samples.push_back({t, roll, pitch, yaw, q});
    pending_ = kNone;
  }
  Pending pending_ = kNone;
  double t_ = 0;
  std::array<double, 3> euler_{};
  std::array<double, 4> quat_{};
};

void Add(Series& s, double t, const int16_t* xyz) {
  s.t.push_back(t);
  s.counts.emplace_back(xyz[0], xyz[1], xyz[2]);
}

// Takes what the analyses need from the decoder's runs of frames.
class RecordingSink : public DecoderSink {
 public:
  explicit RecordingSink(Recording& r) : r_(r) {}
  void OnFrames(const FrameRun& run) override {
    constexpr uint32_t kWanted =
        FrameReport::kEulerKinds | FrameReport::Bit(FrameReport::kAcc) |
        FrameReport::Bit(FrameReport::kGyr) | FrameReport::Bit(FrameReport::kMag) |
        FrameReport::Bit(FrameReport::kQuat) | FrameReport::Bit(FrameReport::kRanges);
    ForEachFrame(run, kWanted, [&](const FrameReport& f, const LiveData& l) {
      switch (f.kind) {
        case FrameReport::kAcc:
          Add(r_.acc, now, l.acc);
          break;
        case FrameReport::kGyr:
          Add(r_.gyr, now, l.gyr);
          break;
        case FrameReport::kMag:
          Add(r_.mag, now, l.mag);
          break;
        case FrameReport::kQuat:
          pairs.Quat(now, {l.quat[0], l.quat[1], l.quat[2], l.quat[3]});
          break;
        case FrameReport::kRanges:
          if (f.count > 0) r_.ranges.accG = f.fields[0];
          if (f.count > 1) r_.ranges.gyrDps = f.fields[1];
          if (f.count > 2) r_.ranges.magMicroTesla = f.fields[2];
          break;
        default:
          pairs.Euler(now, l.roll, l.pitch, l.yaw);
          break;
      }
    });
  }
  double now = 0;
  AttitudePairs pairs;

 private:
  Recording& r_;
};

analysis::Outcome<Recording> ReadCapture(std::ifstream& in, const std::string& path) {
  Recording r;
  r.kind = "capture";
  CaptureReader reader;
  RecordingSink sink(r);
  StreamDecoder decoder(sink);
  ModuleModel model = ModuleModel::kNone;
  for (;;) {
    const CaptureStatus s = NextFromStream(in, reader);
    if (s == CaptureStatus::kError) {
      return Error{ErrorKind::kBadInput, FormatCaptureError(path, reader.error())};
    }
    if (s == CaptureStatus::kEnd) break;
    if (s == CaptureStatus::kHeader) {
      r.model = reader.header().model;
      model = ModuleModelFromText(r.model);
      if (model == ModuleModel::kNone) {
        return Error{ErrorKind::kBadInput,
                     path + ": the capture names no module model (\"" + r.model + "\")"};
      }
      continue;
    }
    sink.now = static_cast<double>(reader.record().timeUs) * 1e-6;
    decoder.DecodeIncoming(reader.record().bytes, model);
  }
  sink.pairs.Finish();
  r.attitude = std::move(sink.pairs.samples);
  r.unpaired = sink.pairs.unpaired;
  r.decoderDropped =
      decoder.counters.sumFailures + decoder.counters.tailFailures + decoder.counters.shortFrames;
  return r;
}

// Fields of one CSV line (RFC 4180: quoted fields may hold commas and doubled quotes).
std::vector<std::string> SplitCsv(const std::string& line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        out.back().push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        out.back().push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      out.emplace_back();
    } else {
      out.back().push_back(c);
    }
  }
  return out;
}

// Columns of the CSV log, as kCsvHeader names them; logs written before the columns in units
// end at `dropped` and name q0 without saying it is the scalar part.
enum CsvColumn { kT = 1, kRoll, kPitch, kYaw, kQ0, kAccX = 9, kGyrX = 12, kMagX = 15, kModel = 18 };
constexpr std::string_view kCsvHeaderBeforeUnits =
    "time (UTC),t (s),roll (deg),pitch (deg),yaw (deg),q0 (unitless),q1 (unitless),"
    "q2 (unitless),q3 (unitless),acc_x (counts),acc_y (counts),acc_z (counts),"
    "gyr_x (counts),gyr_y (counts),gyr_z (counts),mag_x (counts),mag_y (counts),"
    "mag_z (counts),model,dropped (frames)";

bool IsCsvHeader(const std::string& line) {
  return line == kCsvHeader || line == kCsvHeaderBeforeUnits;
}

analysis::Outcome<Recording> ReadCsv(std::ifstream& in, const std::string& path,
                                     std::size_t columns) {
  Recording r;
  r.kind = "CSV log";
  std::string line;
  std::size_t lineNo = 1;
  Series* series[3] = {&r.acc, &r.gyr, &r.mag};
  bool seen[4] = {};  // acc, gyr, mag, quaternion
  while (std::getline(in, line)) {
    ++lineNo;
    // A row is whole with its line end: one cut short (the program was stopped while writing
    // it) ends the log, even where its fields would still read.
    if (in.eof()) break;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const auto f = SplitCsv(line);
    if (f.size() != columns) {
      // A torn last row (the program was stopped while writing it) ends the log.
      if (in.peek() == std::char_traits<char>::eof()) break;
      return Error{ErrorKind::kBadInput, path + ": line " + std::to_string(lineNo) + " has " +
                                             std::to_string(f.size()) + " fields, not " +
                                             std::to_string(columns)};
    }
    // An empty field is a value not received yet; the angles and t are in every row.
    double v[kModel] = {};
    bool has[kModel] = {};
    for (std::size_t c = kT; c < kModel; ++c) {
      if (f[c].empty()) {
        if (c <= kYaw) {
          return Error{ErrorKind::kBadInput,
                       path + ": line " + std::to_string(lineNo) + ": a time or angle is empty"};
        }
        continue;
      }
      char* end = nullptr;
      v[c] = std::strtod(f[c].c_str(), &end);
      if (end == f[c].c_str() || *end != '\0') {
        return Error{ErrorKind::kBadInput, path + ": line " + std::to_string(lineNo) + ": \"" +
                                               f[c] + "\" is not a number"};
      }
      has[c] = true;
    }
    if (r.model.empty()) r.model = f[kModel];
    const double t = v[kT];
    // Logs before the empty fields wrote 0 for a value not received: a series starts at its
    // first other value.
    const auto given = [&](std::size_t first, std::size_t n, bool& started) {
      for (std::size_t i = first; i < first + n; ++i) {
        if (!has[i]) return false;
      }
      for (std::size_t i = first; i < first + n && !started; ++i) started = v[i] != 0;
      return started;
    };
    for (int g = 0; g < 3; ++g) {
      const std::size_t x = static_cast<std::size_t>(kAccX + 3 * g);
      if (given(x, 3, seen[g])) {
        series[g]->t.push_back(t);
        series[g]->counts.emplace_back(v[x], v[x + 1], v[x + 2]);
      }
    }
    if (given(kQ0, 4, seen[3])) {
      r.attitude.push_back(
          {t, v[kRoll], v[kPitch], v[kYaw], {v[kQ0], v[kQ0 + 1], v[kQ0 + 2], v[kQ0 + 3]}});
    }
  }
  return r;
}

}  // namespace

double Series::Rate() const {
  if (t.size() < 2 || !(t.back() > t.front())) return 0;
  return static_cast<double>(t.size() - 1) / (t.back() - t.front());
}

analysis::Outcome<Recording> ReadRecording(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{ErrorKind::kBadInput, path + ": cannot be opened"};
  uint8_t head[kCaptureMagic.size()] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  const auto got = static_cast<std::size_t>(in.gcount());
  in.clear();
  in.seekg(0);
  if (LooksLikeCapture(std::span<const uint8_t>(head, got))) return ReadCapture(in, path);
  std::string first;
  std::getline(in, first);
  if (!first.empty() && first.back() == '\r') first.pop_back();
  if (!IsCsvHeader(first)) {
    return Error{ErrorKind::kBadInput,
                 path +
                     ": neither a capture nor a CSV log of this suite (its first line is not "
                     "the log's header)"};
  }
  return ReadCsv(in, path, SplitCsv(first).size());
}

}  // namespace kq::analyze
