/*
 * Joins KQ630 frames into byte streams, either one sample from given raw angles or a run generated
 * by the simulator.
 */
#include "kq630stream.h"

#include "protocol/frames.h"
#include "simmodule.h"

namespace kq::bench {

std::vector<uint8_t> HeldSample(int16_t rollRaw, int16_t pitchRaw, int16_t yawRaw) {
  std::vector<uint8_t> sample = BuildEulerFrame(rollRaw, pitchRaw, yawRaw);
  for (const std::vector<uint8_t>& frame :
       {BuildAccFrame(120, -340, 4096), BuildGyrFrame(5, -7, 11), BuildMagFrame(300, -200, 150),
        BuildQuatFrame(9990, 100, -200, 300)})
    sample.insert(sample.end(), frame.begin(), frame.end());
  return sample;
}

SampleRun SimulatedSamples(size_t count) {
  sim::SimConfig config;
  config.model = ModuleModel::kKq630;
  config.autoGroups = sim::DefaultGroups(config.model);
  sim::SimModule module(config);
  SampleRun run;
  // Times count from zero in seconds: at 100 samples/s, i = 3 is 0.03.
  for (size_t i = 0; i < count; ++i) module.AppendSample(double(i) / config.rateHz, run.bytes);
  // Whole division, exact only while samples are equally long; a count of 0 yields 0.
  run.sampleBytes = count > 0 ? run.bytes.size() / count : 0;
  run.framesPerSample = count > 0 ? module.stats().framesSent / count : 0;
  return run;
}

}  // namespace kq::bench
