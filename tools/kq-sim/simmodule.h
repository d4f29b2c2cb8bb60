// The simulated module: what a module of a model sends and how it answers the host's
// commands, as the model's profile gives them (frame family, groups, command set), over an
// abstract time base. No platform code: the pty loop in main.cpp feeds it bytes and time and
// writes out what it returns.
#ifndef KQ_SIM_SIMMODULE_H
#define KQ_SIM_SIMMODULE_H

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "analysis/sensorerrors.h"
#include "motion.h"
#include "protocol/commandreader.h"
#include "protocol/frames.h"
#include "protocol/modelprofile.h"
#include "protocol/modulemodel.h"

namespace kq::sim {

// Output groups (kOutEuler ... kOutQuat), as bits of SimConfig::autoGroups.
using Group = OutputGroup;

// The groups a model can send (its profile's), and those it sends from power-up by default:
// all of them.
uint32_t SupportedGroups(ModuleModel model);
uint32_t DefaultGroups(ModuleModel model);
// "euler,acc,gyr,mag,quat" or "none" or "all" to a mask; false on an unknown name.
bool ParseGroups(const std::string& text, uint32_t* mask);

// Full-scale ranges the module reports (FT_RANGE) and uses for its raw counts by default.
inline constexpr uint16_t kAccRangeG = 8;
inline constexpr uint16_t kGyrRangeDps = 2000;
inline constexpr uint16_t kMagRangeMicroTesla = 4800;

// The ranges of a module: +- full scale over 32768 counts.
struct SensorRanges {
  uint16_t accG = kAccRangeG;
  uint16_t gyrDps = kGyrRangeDps;
  uint16_t magMicroTesla = kMagRangeMicroTesla;
};

struct SimConfig {
  ModuleModel model = ModuleModel::kKq620;
  double rateHz = 100.0;    // samples per second of automatic output
  uint32_t autoGroups = 0;  // groups sent automatically from the start
  uint32_t seed = 1;        // sensor noise
  bool sensorNoise = true;  // small noise and gyro bias on the raw sensor counts
  MotionSettings motion{};
  // Errors of known size on the raw counts, in place of the small built-in noise and bias.
  // Each sensor's processes step once per frame of it, at the sample rate.
  std::optional<analysis::SensorErrors> errors{};
  SensorRanges ranges{};
};

// Factory PID gains (R_P .. Y_D).
inline constexpr PidGains kFactoryPid = {100, 10, 50, 100, 10, 50, 200, 0, 80};

struct SimStats {
  uint64_t framesSent = 0;
  uint64_t commands = 0;         // commands understood
  uint64_t unknownCommands = 0;  // well-formed but with no meaning for this model
};

// What a command does; defined with the table of commands in simmodule.cpp.
enum class CommandAction : uint8_t;

class SimModule {
 public:
  explicit SimModule(const SimConfig& config);

  // Bytes received from the host at time now (seconds); answers are appended to out, and a
  // line per command to log when log is not null.
  void Receive(const uint8_t* data, std::size_t n, double now, std::vector<uint8_t>& out,
               std::string* log = nullptr);

  // Automatic output due by now, appended to out. A schedule that has fallen behind by more
  // than half a second jumps to now instead of catching up in a burst.
  void Tick(double now, std::vector<uint8_t>& out);
  // Time of the next automatic sample (infinity when no group is on).
  double NextDue() const;

  // One sample of every group that is on (of Euler when none is), for the flat-out mode.
  void AppendSample(double now, std::vector<uint8_t>& out);

  // One frame of one group at time now (a group the model does not send gives nothing).
  void AppendFrame(Group group, double now, std::vector<uint8_t>& out);

  ModuleModel model() const { return config_.model; }
  double rateHz() const { return rateHz_; }
  uint32_t autoGroups() const { return autoGroups_; }
  const PidGains& pid() const { return pid_; }
  const SimStats& stats() const { return stats_; }
  const SimConfig& config() const { return config_; }
  // Calibration accuracies 0..3 of acc, gyr, mag at time now.
  void Accuracies(double now, uint16_t out[3]) const;

 private:
  uint32_t supportedGroups() const { return profile_ != nullptr ? profile_->outputGroups : 0; }
  void Handle(const HostCommand& c, double now, std::vector<uint8_t>& out, std::string* log);
  void Perform(CommandAction action, uint32_t arg, const HostCommand& c, double now,
               std::vector<uint8_t>& out);
  void Send(std::span<const uint8_t> frame, std::vector<uint8_t>& out);
  void Schedule(double start);
  void SetRate(double hz, double now);
  void Enable(uint32_t groups, double now);
  void FactoryReset(double now);
  int16_t Count(double value, double fullScale);
  void StartErrors();
  // The readings of s through the error model, the built-in noise or as they are.
  void Readings(const MotionSample& s, Group group, double out[3]);

  SimConfig config_;
  const ModelProfile* profile_;  // nullptr: no model, nothing sent or answered
  CommandReader reader_;
  double rateHz_;
  uint32_t autoGroups_;
  double scheduleStart_ = 0;  // sample k of the schedule is due at start + k / rate
  uint64_t sampleIndex_ = 0;
  double nextDue_ = 0;
  bool scheduled_ = false;
  PidGains pid_ = kFactoryPid;
  double yawOffset_ = 0;
  double accGyrCalibratedAt_ = -1e9;  // start of the last acc/gyr calibration
  double magCalibratedAt_ = -1e9;     // start of the last magnetometer calibration
  bool gyroBiasRemoved_ = false;
  std::mt19937 rng_;
  std::normal_distribution<double> noise_{0.0, 1.0};
  std::optional<analysis::SensorErrorModel> errors_;
  SimStats stats_;
};

}  // namespace kq::sim

#endif  // KQ_SIM_SIMMODULE_H
