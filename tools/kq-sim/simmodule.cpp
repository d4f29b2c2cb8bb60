/*
 * Plays the module's side of the line: bytes from the host go in through Receive, which finds each
 * complete command in one table by the model's command set, and timed sample frames come out of
 * Tick. Both append to a buffer the caller owns. Commands change the state that later frames are
 * built from: output groups, rate, gains, yaw offset and calibration times. Time is whatever the
 * caller passes, in seconds, and NextDue tells when Tick next has something to send.
 */
#include "simmodule.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <sstream>
#include <string_view>

#include "protocol/hextext.h"
#include "protocol/wire.h"

namespace kq::sim {

namespace w = kq::wire;

uint32_t SupportedGroups(ModuleModel model) {
  const ModelProfile* p = ProfileOf(model);
  return p != nullptr ? p->outputGroups : 0;
}

uint32_t DefaultGroups(ModuleModel model) { return SupportedGroups(model); }

// Ors together the groups of a comma-separated list, so "acc,gyr" gives both bits and "none,acc"
// is just acc. Names must match exactly; a blank between two commas is refused. An empty text
// gives 0, like "none". The mask is written only on success.
bool ParseGroups(const std::string& text, uint32_t* mask) {
  struct Name {
    std::string_view name;
    uint32_t groups;
  };
  static constexpr Name kNames[] = {
      {"euler", kOutEuler}, {"acc", kOutAcc},          {"gyr", kOutGyr}, {"mag", kOutMag},
      {"quat", kOutQuat},   {"all", kAllOutputGroups}, {"none", 0},
  };
  uint32_t m = 0;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    const auto it = std::find_if(std::begin(kNames), std::end(kNames),
                                 [&](const Name& n) { return n.name == item; });
    if (it == std::end(kNames)) return false;
    m |= it->groups;
  }
  *mask = m;
  return true;
}

SimModule::SimModule(const SimConfig& config)
    : config_(config),
      profile_(ProfileOf(config.model)),
      reader_(config.model),
      rateHz_(config.rateHz),
      autoGroups_(config.autoGroups & supportedGroups()),
      rng_(config.seed) {
  StartErrors();
}

// The noise per sample follows the rate: a new rate starts the error processes again.
void SimModule::StartErrors() {
  // The emplace builds the error model afresh from the same seed, dropping its accumulated state.
  // With no errors configured errors_ stays empty, and Readings falls back to its simple bias and
  // noise.
  if (config_.errors) errors_.emplace(*config_.errors, rateHz_, config_.seed);
}

// Full scale is 32768 counts, so 1 g on a 4 g range gives 8192. Exactly 4 g would be 32768, one
// more than int16_t holds, and is held at 32767. The limits come before the cast because
// converting an out-of-range double is undefined.
int16_t SimModule::Count(double value, double fullScale) {
  const double counts = std::round(value / fullScale * 32768.0);
  if (counts > 32767.0) return 32767;
  if (counts < -32768.0) return -32768;
  return static_cast<int16_t>(counts);
}

void SimModule::Accuracies(double now, uint16_t out[3]) const {
  const bool accGyrBusy = now - accGyrCalibratedAt_ < 1.0;
  out[0] = accGyrBusy ? 0 : 3;
  out[1] = accGyrBusy ? 0 : 3;
  const double m = now - magCalibratedAt_;
  // Not calibrated since power-up reads 2; during a calibration it climbs from 0 to 3.
  if (magCalibratedAt_ < -1e8) {
    out[2] = 2;
  } else {
    // A status request 2 s after the calibration command reads 1, and from 4.5 s on it reads 3.
    out[2] = m < 1.5 ? 0 : m < 3.0 ? 1 : m < 4.5 ? 2 : 3;
  }
}

// Samples and answers alike go out through here, which keeps framesSent a count of both.
void SimModule::Send(std::span<const uint8_t> frame, std::vector<uint8_t>& out) {
  out.insert(out.end(), frame.begin(), frame.end());
  ++stats_.framesSent;
}

// Turns the true motion into what the sensor would report, in physical units; Count scales it
// later. With an error model the function returns early, so config_.sensorNoise has no say there.
// A group other than acc or gyro is read as the magnetometer.
void SimModule::Readings(const MotionSample& s, Group group, double out[3]) {
  const double* truth = group == kOutAcc ? s.acc : group == kOutGyr ? s.gyr : s.mag;
  if (errors_) {
    const Eigen::Vector3d t(truth[0], truth[1], truth[2]);
    Eigen::Vector3d v = group == kOutAcc   ? errors_->Accel(t)
                        : group == kOutGyr ? errors_->Gyro(t)
                                           : errors_->Mag(t);
    // The acc/gyro calibration takes out the constant bias it can see at rest.
    if (group == kOutGyr && gyroBiasRemoved_) {
      for (int i = 0; i < 3; ++i) v[i] -= errors_->errors().gyr[i].bias;
    }
    for (int i = 0; i < 3; ++i) out[i] = v[i];
    return;
  }
  static constexpr double kBias[3] = {0.6, -0.4, 0.25};  // dps, until calibrated
  // Without sensorNoise the factor 0 removes bias and noise together and the truth comes out. The
  // random number is still drawn, so the generator advances equally either way.
  const double n = config_.sensorNoise ? 1.0 : 0.0;
  for (int i = 0; i < 3; ++i) {
    switch (group) {
      case kOutAcc:
        out[i] = truth[i] + n * 0.003 * noise_(rng_);
        break;
      case kOutGyr:
        out[i] = truth[i] + (gyroBiasRemoved_ ? 0.0 : n * kBias[i]) + n * 0.08 * noise_(rng_);
        break;
      default:
        out[i] = truth[i] + n * 0.3 * noise_(rng_);
        break;
    }
  }
}

// Builds one frame of one group for the time given, or nothing if the model lacks the group.
// Frames asked for with the same time describe the same pose, which is what holds the groups of
// one sample together.
void SimModule::AppendFrame(Group group, double now, std::vector<uint8_t>& out) {
  if ((supportedGroups() & group) == 0) return;
  const MotionSample s = SampleMotion(config_.motion, now, yawOffset_);
  auto add = [&](std::span<const uint8_t> f) { Send(f, out); };
  auto counts = [&](double fullScale, int16_t c[3]) {
    double v[3];
    Readings(s, group, v);
    for (int i = 0; i < 3; ++i) c[i] = Count(v[i], fullScale);
  };
  // The same ranges are sent by kSendRanges, so a host that scales counts by that answer gets the
  // physical values back.
  const SensorRanges& r = config_.ranges;
  int16_t c[3];
  switch (group) {
    case kOutEuler:
      if (profile_->frames == FrameFamily::kKq10) {
        // The two builders take the angles in different orders: yaw, roll, pitch here, but roll,
        // pitch, yaw below.
        add(BuildKq10Frame(AngleToRaw(s.yaw), AngleToRaw(s.roll), AngleToRaw(s.pitch)));
      } else {
        add(BuildEulerFrame(AngleToRaw(s.roll), AngleToRaw(s.pitch), AngleToRaw(s.yaw)));
      }
      break;
    case kOutAcc:
      counts(r.accG, c);
      add(BuildAccFrame(c[0], c[1], c[2]));
      break;
    case kOutGyr:
      counts(r.gyrDps, c);
      add(BuildGyrFrame(c[0], c[1], c[2]));
      break;
    case kOutMag:
      counts(r.magMicroTesla, c);
      add(BuildMagFrame(c[0], c[1], c[2]));
      break;
    case kOutQuat:
      add(BuildQuatFrame(QuatToRaw(s.quat[0]), QuatToRaw(s.quat[1]), QuatToRaw(s.quat[2]),
                         QuatToRaw(s.quat[3])));
      break;
  }
}

// One sample outside the schedule, which it neither reads nor moves. With automatic output off it
// falls back to Euler: SimLoop's flat-out loop repeats until its queue is full, and a sample
// without bytes would never fill it.
void SimModule::AppendSample(double now, std::vector<uint8_t>& out) {
  const uint32_t groups = autoGroups_ != 0 ? autoGroups_ : kOutEuler;
  for (const Group g : {kOutEuler, kOutAcc, kOutGyr, kOutMag, kOutQuat}) {
    if (groups & g) AppendFrame(g, now, out);
  }
}

// Infinity means nothing will come until a command changes that. Before the first Schedule the
// answer is 0, so a fresh module is due at once.
double SimModule::NextDue() const {
  if (autoGroups_ == 0 || rateHz_ <= 0) return std::numeric_limits<double>::infinity();
  return scheduled_ ? nextDue_ : 0.0;
}

void SimModule::Schedule(double start) {
  scheduleStart_ = start;
  sampleIndex_ = 0;
  nextDue_ = start;
  scheduled_ = true;
}

void SimModule::Tick(double now, std::vector<uint8_t>& out) {
  if (autoGroups_ == 0 || rateHz_ <= 0) return;
  // A short delay is caught up, a long one is skipped. At 100 Hz with a sample due at 10.0 s, a
  // call at 10.3 sends the whole backlog of some 30 samples, while a call at 10.6 starts a new
  // schedule there and sends one.
  if (!scheduled_ || now - nextDue_ > 0.5) Schedule(now);
  while (nextDue_ <= now) {
    for (const Group g : {kOutEuler, kOutAcc, kOutGyr, kOutMag, kOutQuat}) {
      // Late samples are computed for their own due time, not for now, so the motion stays evenly
      // spaced.
      if (autoGroups_ & g) AppendFrame(g, nextDue_, out);
    }
    ++sampleIndex_;
    // Counted from the start rather than by adding a period each time, so rounding errors do not
    // pile up: sample 3 of a 100 Hz schedule begun at 2 s is due at 2.03.
    nextDue_ = scheduleStart_ + static_cast<double>(sampleIndex_) / rateHz_;
  }
}

// hz must be above zero, as the command table's 50, 100 and 200 are. The rate is stored first
// because StartErrors reads it. The next sample comes one new period later: 200 Hz set at 3 s
// gives 3.005.
void SimModule::SetRate(double hz, double now) {
  rateHz_ = hz;
  StartErrors();
  Schedule(now + 1.0 / hz);
}

// Only output that was off gets a new schedule, starting now. A group added to running output
// joins at the next sample without shifting its timing.
void SimModule::Enable(uint32_t groups, double now) {
  if (autoGroups_ == 0) Schedule(now);
  autoGroups_ |= groups & supportedGroups();
}

// Output returns with every group the model supports and at 100 Hz, whatever the configuration
// chose at the start. The calibration times are left alone, so the reported accuracies carry on as
// they were.
void SimModule::FactoryReset(double now) {
  rateHz_ = 100.0;
  StartErrors();
  pid_ = kFactoryPid;
  yawOffset_ = 0;
  gyroBiasRemoved_ = false;
  autoGroups_ = supportedGroups();
  Schedule(now);
}

// reader_ lives on between calls, so a command split over two reads is still put together.
// Commands in one buffer are carried out in order, all at the same time now.
void SimModule::Receive(const uint8_t* data, std::size_t n, double now, std::vector<uint8_t>& out,
                        std::string* log) {
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = reader_.Feed(data[i])) Handle(*c, now, out, log);
  }
}

// ---- The commands the module answers ----

enum class CommandAction : uint8_t {
  kAuto,             // automatic output of the row's group on
  kOnce,             // one frame of the row's group
  kRate,             // automatic output at the row's rate
  kFactoryReset,     // rate, PID gains, yaw and output as from the factory
  kCalibrateAccGyr,  // accuracies drop for a second; the gyro bias is gone
  kCalibrateMag,     // the magnetometer accuracy climbs again from 0
  kYawZero,          // the reported yaw is 0 from now on
  kSendRanges,       // FT_RANGE: as many ranges as the model shows
  kSendStatus,       // FT_STATUS: accuracies and rate
  kStopOutput,       // automatic output off
  kStorePid,         // the gains of a PID write frame kept
  kSendPid,          // FT_PID with the gains kept
  kNothing,          // accepted, no effect
};

namespace {

// One bit per command set lets a single row serve several models: k5A matches both the KQ620 and
// the KQ630 set.
constexpr uint8_t SetBit(CommandSet set) {
  return static_cast<uint8_t>(1u << static_cast<unsigned>(set));
}
constexpr uint8_t k10 = SetBit(CommandSet::kKq10);
constexpr uint8_t k620 = SetBit(CommandSet::kKq620);
constexpr uint8_t k630 = SetBit(CommandSet::kKq630);
constexpr uint8_t k5A = k620 | k630;
constexpr uint8_t kAll = k10 | k5A;

struct CommandRow {
  HostCommand::Kind kind;
  uint8_t code;  // the command byte; kCommand rows only
  uint8_t sets;  // SetBit of every command set that has it
  CommandAction action;
  uint32_t arg;     // the Group of kAuto and kOnce, the Hz of kRate
  const char* log;  // what --verbose prints for it
};

using K = HostCommand::Kind;
using A = CommandAction;

// A command that no row takes for the command set of the module's model is counted as unknown
// and ignored. One code can mean different things in different sets (A5 58, A5 75).
constexpr CommandRow kCommands[] = {
    {K::kPidWrite, 0, kAll, A::kStorePid, 0, "PID write: gains stored"},
    {K::kPidRead, 0, k5A, A::kSendPid, 0, "PID read: FT_PID sent"},
    {K::kPidRead, 0, k10, A::kNothing, 0, "PID read: KQ10 has no FT_PID frame, no answer"},

    {K::kCommand, w::CMD10_QUERY_EULER, k10, A::kOnce, kOutEuler, "Euler once"},
    {K::kCommand, w::CMD10_AUTO_EULER, k10, A::kAuto, kOutEuler, "automatic Euler"},
    {K::kCommand, w::CMD10_CALIBRATE, k10, A::kCalibrateAccGyr, 0, "acc/gyro calibration"},
    {K::kCommand, w::CMD10_YAW_ZERO, k10, A::kYawZero, 0, "yaw to zero"},

    {K::kCommand, w::CMD_AUTO_EULER, k5A, A::kAuto, kOutEuler, "automatic Euler"},
    {K::kCommand, w::CMD_AUTO_ACC, k5A, A::kAuto, kOutAcc, "automatic acc"},
    {K::kCommand, w::CMD_AUTO_GYR, k5A, A::kAuto, kOutGyr, "automatic gyro"},
    {K::kCommand, w::CMD_AUTO_MAG, k630, A::kAuto, kOutMag, "automatic magnetometer"},
    {K::kCommand, w::CMD_AUTO_QUAT, k5A, A::kAuto, kOutQuat, "automatic quaternion"},
    {K::kCommand, w::CMD_QUERY_EULER, k5A, A::kOnce, kOutEuler, "Euler once"},
    {K::kCommand, w::CMD_QUERY_QUAT, k5A, A::kOnce, kOutQuat, "quaternion once"},
    {K::kCommand, w::CMD_QUERY_ACC, k5A, A::kOnce, kOutAcc, "acc once"},
    {K::kCommand, w::CMD_QUERY_GYR, k5A, A::kOnce, kOutGyr, "gyro once"},
    {K::kCommand, w::CMD_QUERY_MAG, k630, A::kOnce, kOutMag, "magnetometer once"},
    {K::kCommand, w::CMD_RATE_50HZ, k5A, A::kRate, 50, "rate 50 Hz"},
    {K::kCommand, w::CMD_RATE_100HZ, k5A, A::kRate, 100, "rate 100 Hz"},
    {K::kCommand, w::CMD_RATE_200HZ, k5A, A::kRate, 200, "rate 200 Hz"},
    {K::kCommand, w::CMD_FACTORY_RESET, k5A, A::kFactoryReset, 0, "factory settings"},
    {K::kCommand, w::CMD_CALIBRATE_ACC_GYR, k5A, A::kCalibrateAccGyr, 0, "acc/gyro calibration"},
    {K::kCommand, w::CMD_CALIBRATE_MAG, k630, A::kCalibrateMag, 0, "magnetometer calibration"},
    {K::kCommand, w::CMD_YAW_ZERO_620, k620, A::kYawZero, 0, "yaw to zero"},
    {K::kCommand, w::CMD_READ_RANGES, k5A, A::kSendRanges, 0, "ranges sent"},
    {K::kCommand, w::CMD_STATUS_OR_STOP, k630, A::kSendStatus, 0, "accuracy and rate sent"},
    {K::kCommand, w::CMD_STATUS_OR_STOP, k620, A::kStopOutput, 0, "output stopped"},
    {K::kCommand, w::CMD_UNDOCUMENTED_AA, k5A, A::kNothing, 0, "undocumented command, ignored"},
    {K::kCommand, w::CMD_UNDOCUMENTED_CC, k5A, A::kNothing, 0, "undocumented command, ignored"},
    {K::kCommand, w::CMD_UNDOCUMENTED_AF, k5A, A::kNothing, 0, "undocumented command, ignored"},
    {K::kCommand, w::CMD_UNDOCUMENTED_AE, k5A, A::kNothing, 0, "undocumented command, ignored"},
};

// The code counts only for kCommand rows; PID frames match by kind and set alone. The first match
// wins, so rows sharing a code need different sets: CMD_STATUS_OR_STOP stops the output under k620
// but asks for the status under k630.
const CommandRow* FindCommand(const HostCommand& c, const ModelProfile* model) {
  if (model == nullptr) return nullptr;
  for (const CommandRow& row : kCommands) {
    if (row.kind == c.kind && (row.kind != K::kCommand || row.code == c.code) &&
        (row.sets & SetBit(model->commands)) != 0) {
      return &row;
    }
  }
  return nullptr;
}

}  // namespace

// Rows with kNothing count as commands too; only a command without a row counts as unknown. Each
// log entry ends in a newline, at which SimLoop's PrintLog splits the text.
void SimModule::Handle(const HostCommand& c, double now, std::vector<uint8_t>& out,
                       std::string* log) {
  const CommandRow* row = FindCommand(c, profile_);
  if (row != nullptr) {
    Perform(row->action, row->arg, c, now, out);
    ++stats_.commands;
  } else {
    ++stats_.unknownCommands;
  }
  if (log == nullptr) return;
  if (c.kind == K::kCommand) {
    log->append("A5 ");
    AppendHexByte(*log, c.code);
    log->append(": ");
  }
  log->append(row != nullptr ? row->log : "unknown command, ignored");
  log->push_back('\n');
}

// Carries out one row's action. arg matters only to kAuto, kOnce and kRate, and c only to
// kStorePid. Answers are appended at once, independent of the sample schedule.
void SimModule::Perform(CommandAction action, uint32_t arg, const HostCommand& c, double now,
                        std::vector<uint8_t>& out) {
  switch (action) {
    case A::kAuto:
      Enable(arg, now);
      break;
    case A::kOnce:
      AppendFrame(static_cast<Group>(arg), now, out);
      break;
    case A::kRate:
      SetRate(arg, now);
      break;
    case A::kFactoryReset:
      FactoryReset(now);
      break;
    case A::kCalibrateAccGyr:
      accGyrCalibratedAt_ = now;
      gyroBiasRemoved_ = true;
      break;
    case A::kCalibrateMag:
      magCalibratedAt_ = now;
      break;
    case A::kYawZero:
      // Sampling with the present offset gives the yaw as reported now, and taking that off adds
      // to earlier zeroing: a reported 30 moves the offset from 0 to -30, a later 10 moves it to
      // -40.
      yawOffset_ -= SampleMotion(config_.motion, now, yawOffset_).yaw;
      break;
    case A::kSendRanges: {
      const SensorRanges& r = config_.ranges;
      const uint16_t ranges[] = {r.accG, r.gyrDps, r.magMicroTesla};
      // A model with two range values sends acc and gyro only; the minimum keeps the span inside
      // the array.
      const std::size_t n = std::min(profile_->rangeValueCount, std::size(ranges));
      Send(BuildRangeFrame(std::span(ranges).first(n)), out);
      break;
    }
    case A::kSendStatus: {
      uint16_t a[3];
      Accuracies(now, a);
      const auto rate = static_cast<uint16_t>(std::lround(rateHz_));
      Send(BuildStatusFrame(std::vector<uint16_t>{a[0], a[1], a[2], rate}), out);
      break;
    }
    case A::kStopOutput:
      // NextDue turns to infinity, but single-frame queries are still answered, since AppendFrame
      // does not look at autoGroups_. The next kAuto starts a new schedule.
      autoGroups_ = 0;
      break;
    case A::kStorePid:
      // The gains are only kept for kSendPid to return, until a factory reset replaces them; the
      // readings do not depend on them.
      pid_ = c.gains;
      break;
    case A::kSendPid:
      Send(BuildPidFrame(pid_), out);
      break;
    case A::kNothing:
      break;
  }
}

}  // namespace kq::sim
