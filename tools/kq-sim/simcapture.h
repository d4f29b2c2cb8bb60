// A capture of the simulated module written without a terminal: the automatic output of a
// run of a given length, each sample a record at its own time on the module's schedule, as
// fast as it is computed. It opens with the module's answer to the range request, so the
// file says the ranges its counts follow.
#ifndef KQ_SIM_SIMCAPTURE_H
#define KQ_SIM_SIMCAPTURE_H

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "protocol/capture.h"

namespace kq::sim {

class ByteNoise;
class SimModule;

struct CaptureRunCounts {
  uint64_t samples = 0, bytes = 0;
};

// Passes the file's bytes to write in pieces, in order; false from write stops the run.
// noise (may be null) corrupts the module's bytes as on the line. Returns the header's
// refusal as the error, else empty.
std::string WriteSimulatedCapture(SimModule& module, double durationS,
                                  const CaptureHeader& header, ByteNoise* noise,
                                  const std::function<bool(std::span<const uint8_t>)>& write,
                                  CaptureRunCounts* counts);

}  // namespace kq::sim

#endif  // KQ_SIM_SIMCAPTURE_H
