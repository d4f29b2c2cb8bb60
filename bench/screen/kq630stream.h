// What the benchmarks send as a KQ630 module: one sample is a frame of every group, in the
// order the simulator sends them (Euler, acc, gyr, mag, quaternion).
#ifndef KQ_BENCH_SCREEN_KQ630STREAM_H
#define KQ_BENCH_SCREEN_KQ630STREAM_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kq::bench {

// One sample with every value held, but the angles (degrees x 100).
std::vector<uint8_t> HeldSample(int16_t rollRaw, int16_t pitchRaw = 1234, int16_t yawRaw = -4321);

// `count` samples of the simulator's motion at 100 samples/s, back to back.
struct SampleRun {
  std::vector<uint8_t> bytes;
  size_t sampleBytes = 0;  // all samples are this long
  uint64_t framesPerSample = 0;
};
SampleRun SimulatedSamples(size_t count);

}  // namespace kq::bench

#endif  // KQ_BENCH_SCREEN_KQ630STREAM_H
