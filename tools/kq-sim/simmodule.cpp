#include "simmodule.h"

#include <cmath>
#include <limits>
#include <sstream>

#include "protocol/hextext.h"
#include "protocol/wire.h"

namespace kq::sim {

namespace w = kq::wire;

uint32_t SupportedGroups(ModuleModel model) {
  switch (model) {
    case ModuleModel::kKq10:
      return kOutEuler;
    case ModuleModel::kKq620:
      return kOutEuler | kOutAcc | kOutGyr | kOutQuat;
    case ModuleModel::kKq630:
      return kOutEuler | kOutAcc | kOutGyr | kOutMag | kOutQuat;
    case ModuleModel::kNone:
      break;
  }
  return 0;
}

uint32_t DefaultGroups(ModuleModel model) { return SupportedGroups(model); }

bool ParseGroups(const std::string& text, uint32_t* mask) {
  uint32_t m = 0;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (item == "euler")
      m |= kOutEuler;
    else if (item == "acc")
      m |= kOutAcc;
    else if (item == "gyr")
      m |= kOutGyr;
    else if (item == "mag")
      m |= kOutMag;
    else if (item == "quat")
      m |= kOutQuat;
    else if (item == "all")
      m |= kOutEuler | kOutAcc | kOutGyr | kOutMag | kOutQuat;
    else if (item == "none") {
    } else {
      return false;
    }
  }
  *mask = m;
  return true;
}

SimModule::SimModule(const SimConfig& config)
    : config_(config),
      reader_(config.model),
      rateHz_(config.rateHz),
      autoGroups_(config.autoGroups & SupportedGroups(config.model)),
      rng_(config.seed) {}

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
    out[2] = m < 1.5 ? 0 : m < 3.0 ? 1 : m < 4.5 ? 2 : 3;
  }
}

void SimModule::AppendFrame(Group group, double now, std::vector<uint8_t>& out) {
  if ((SupportedGroups(config_.model) & group) == 0) return;
  const MotionSample s = SampleMotion(now, yawOffset_);
  auto add = [&](const std::vector<uint8_t>& f) {
    out.insert(out.end(), f.begin(), f.end());
    ++stats_.framesSent;
  };
  const double n = config_.sensorNoise ? 1.0 : 0.0;
  switch (group) {
    case kOutEuler:
      if (config_.model == ModuleModel::kKq10) {
        const Kq10Frame f =
            BuildKq10Frame(AngleToRaw(s.yaw), AngleToRaw(s.roll), AngleToRaw(s.pitch));
        out.insert(out.end(), f.begin(), f.end());
        ++stats_.framesSent;
      } else {
        add(BuildEulerFrame(AngleToRaw(s.roll), AngleToRaw(s.pitch), AngleToRaw(s.yaw)));
      }
      break;
    case kOutAcc: {
      int16_t c[3];
      for (int i = 0; i < 3; ++i) c[i] = Count(s.acc[i] + n * 0.003 * noise_(rng_), kAccRangeG);
      add(BuildAccFrame(c[0], c[1], c[2]));
      break;
    }
    case kOutGyr: {
      static constexpr double kBias[3] = {0.6, -0.4, 0.25};  // dps, until calibrated
      int16_t c[3];
      for (int i = 0; i < 3; ++i) {
        const double bias = gyroBiasRemoved_ ? 0.0 : n * kBias[i];
        c[i] = Count(s.gyr[i] + bias + n * 0.08 * noise_(rng_), kGyrRangeDps);
      }
      add(BuildGyrFrame(c[0], c[1], c[2]));
      break;
    }
    case kOutMag: {
      int16_t c[3];
      for (int i = 0; i < 3; ++i)
        c[i] = Count(s.mag[i] + n * 0.3 * noise_(rng_), kMagRangeMicroTesla);
      add(BuildMagFrame(c[0], c[1], c[2]));
      break;
    }
    case kOutQuat:
      add(BuildQuatFrame(QuatToRaw(s.quat[0]), QuatToRaw(s.quat[1]), QuatToRaw(s.quat[2]),
                         QuatToRaw(s.quat[3])));
      break;
  }
}

void SimModule::AppendSample(double now, std::vector<uint8_t>& out) {
  const uint32_t groups = autoGroups_ != 0 ? autoGroups_ : kOutEuler;
  for (const Group g : {kOutEuler, kOutAcc, kOutGyr, kOutMag, kOutQuat}) {
    if (groups & g) AppendFrame(g, now, out);
  }
}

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
  if (!scheduled_ || now - nextDue_ > 0.5) Schedule(now);
  while (nextDue_ <= now) {
    for (const Group g : {kOutEuler, kOutAcc, kOutGyr, kOutMag, kOutQuat}) {
      if (autoGroups_ & g) AppendFrame(g, nextDue_, out);
    }
    ++sampleIndex_;
    nextDue_ = scheduleStart_ + static_cast<double>(sampleIndex_) / rateHz_;
  }
}

void SimModule::SetRate(double hz, double now) {
  rateHz_ = hz;
  Schedule(now + 1.0 / hz);
}

void SimModule::Enable(uint32_t groups, double now) {
  if (autoGroups_ == 0) Schedule(now);
  autoGroups_ |= groups & SupportedGroups(config_.model);
}

void SimModule::FactoryReset(double now) {
  rateHz_ = 100.0;
  pid_ = kFactoryPid;
  yawOffset_ = 0;
  gyroBiasRemoved_ = false;
  autoGroups_ = DefaultGroups(config_.model);
  Schedule(now);
}

void SimModule::Receive(const uint8_t* data, std::size_t n, double now, std::vector<uint8_t>& out,
                        std::string* log) {
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = reader_.Feed(data[i])) Handle(*c, now, out, log);
  }
}

void SimModule::Handle(const HostCommand& c, double now, std::vector<uint8_t>& out,
                       std::string* log) {
  std::string what;
  const bool kq10 = config_.model == ModuleModel::kKq10;
  const bool kq630 = config_.model == ModuleModel::kKq630;
  bool known = true;

  if (c.kind == HostCommand::Kind::kPidWrite) {
    pid_ = c.gains;
    what = "PID write: gains stored";
  } else if (c.kind == HostCommand::Kind::kPidRead) {
    if (kq10) {
      what = "PID read: KQ10 has no FT_PID frame, no answer";
    } else {
      const auto f = BuildPidFrame(pid_);
      out.insert(out.end(), f.begin(), f.end());
      ++stats_.framesSent;
      what = "PID read: FT_PID sent";
    }
  } else if (kq10) {
    switch (c.code) {
      case w::CMD10_QUERY_EULER:
        AppendFrame(kOutEuler, now, out);
        what = "Euler once";
        break;
      case w::CMD10_AUTO_EULER:
        Enable(kOutEuler, now);
        what = "automatic Euler";
        break;
      case w::CMD10_CALIBRATE:
        accGyrCalibratedAt_ = now;
        gyroBiasRemoved_ = true;
        what = "acc/gyro calibration";
        break;
      case w::CMD10_YAW_ZERO:
        yawOffset_ -= SampleMotion(now, yawOffset_).yaw;
        what = "yaw to zero";
        break;
      default:
        known = false;
        break;
    }
  } else {
    switch (c.code) {
      case w::CMD_AUTO_EULER:
        Enable(kOutEuler, now);
        what = "automatic Euler";
        break;
      case w::CMD_AUTO_ACC:
        Enable(kOutAcc, now);
        what = "automatic acc";
        break;
      case w::CMD_AUTO_GYR:
        Enable(kOutGyr, now);
        what = "automatic gyro";
        break;
      case w::CMD_AUTO_QUAT:
        Enable(kOutQuat, now);
        what = "automatic quaternion";
        break;
      case w::CMD_AUTO_MAG:
        known = kq630;
        if (known) {
          Enable(kOutMag, now);
          what = "automatic magnetometer";
        }
        break;
      case w::CMD_QUERY_EULER:
        AppendFrame(kOutEuler, now, out);
        what = "Euler once";
        break;
      case w::CMD_QUERY_QUAT:
        AppendFrame(kOutQuat, now, out);
        what = "quaternion once";
        break;
      case w::CMD_QUERY_ACC:
        AppendFrame(kOutAcc, now, out);
        what = "acc once";
        break;
      case w::CMD_QUERY_GYR:
        AppendFrame(kOutGyr, now, out);
        what = "gyro once";
        break;
      case w::CMD_QUERY_MAG:
        known = kq630;
        if (known) {
          AppendFrame(kOutMag, now, out);
          what = "magnetometer once";
        }
        break;
      case w::CMD_RATE_50HZ:
        SetRate(50, now);
        what = "rate 50 Hz";
        break;
      case w::CMD_RATE_100HZ:
        SetRate(100, now);
        what = "rate 100 Hz";
        break;
      case w::CMD_RATE_200HZ:
        SetRate(200, now);
        what = "rate 200 Hz";
        break;
      case w::CMD_FACTORY_RESET:
        FactoryReset(now);
        what = "factory settings";
        break;
      case w::CMD_CALIBRATE_ACC_GYR:
        accGyrCalibratedAt_ = now;
        gyroBiasRemoved_ = true;
        what = "acc/gyro calibration";
        break;
      case w::CMD_CALIBRATE_MAG:  // the same code: KQ630 calibrates, KQ620 zeroes the yaw
        if (kq630) {
          magCalibratedAt_ = now;
          what = "magnetometer calibration";
        } else {
          yawOffset_ -= SampleMotion(now, yawOffset_).yaw;
          what = "yaw to zero";
        }
        break;
      case w::CMD_READ_RANGES: {
        std::vector<uint16_t> r = {kAccRangeG, kGyrRangeDps};
        if (kq630) r.push_back(kMagRangeMicroTesla);
        const auto f = BuildRangeFrame(r);
        out.insert(out.end(), f.begin(), f.end());
        ++stats_.framesSent;
        what = "ranges sent";
        break;
      }
      case w::CMD_STATUS_OR_STOP:
        if (kq630) {
          uint16_t a[3];
          Accuracies(now, a);
          const auto rate = static_cast<uint16_t>(std::lround(rateHz_));
          const auto f = BuildStatusFrame(std::vector<uint16_t>{a[0], a[1], a[2], rate});
          out.insert(out.end(), f.begin(), f.end());
          ++stats_.framesSent;
          what = "accuracy and rate sent";
        } else {
          autoGroups_ = 0;
          what = "output stopped";
        }
        break;
      case w::CMD_UNDOCUMENTED_AA:
      case w::CMD_UNDOCUMENTED_CC:
      case w::CMD_UNDOCUMENTED_AF:
      case w::CMD_UNDOCUMENTED_AE:
        what = "undocumented command, ignored";
        break;
      default:
        known = false;
        break;
    }
  }
  if (known) {
    ++stats_.commands;
  } else {
    ++stats_.unknownCommands;
    what = "unknown command, ignored";
  }
  if (log != nullptr) {
    std::string line;
    if (c.kind == HostCommand::Kind::kCommand) {
      line = "A5 ";
      AppendHexByte(line, c.code);
      line += ": ";
    }
    line += what;
    line += '\n';
    log->append(line);
  }
}

}  // namespace kq::sim
