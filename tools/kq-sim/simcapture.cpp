/*
 * Runs the module on its own schedule instead of a clock: each turn jumps to the time the module
 * names as due, so a long run costs only its computation.
 */
#include "simcapture.h"

#include <vector>

#include "bytenoise.h"
#include "protocol/frames.h"
#include "protocol/wire.h"
#include "simmodule.h"

namespace kq::sim {

namespace {
// Bytes gathered before they are handed on.
constexpr std::size_t kPieceBytes = 64 * 1024;
}  // namespace

std::string WriteSimulatedCapture(SimModule& module, double durationS,
                                  const CaptureHeader& header, ByteNoise* noise,
                                  const std::function<bool(std::span<const uint8_t>)>& write,
                                  CaptureRunCounts* counts) {
  CaptureWriter writer;
  std::vector<uint8_t> file, frames;
  if (std::string error = writer.AppendHeader(header, file); !error.empty()) return error;
  auto record = [&](double t) {
    if (noise != nullptr) noise->Corrupt(frames);
    // Seconds become whole microseconds, rounded to nearest: 0.005 s is stored as 5000.
    writer.AppendRecord(static_cast<uint64_t>(t * 1e6 + 0.5), frames, file);
    counts->bytes += frames.size();
    frames.clear();
  };
  // The range request, answered at the start (a model without it gives nothing).
  const auto ask = BuildCommand(wire::CMD_READ_RANGES);
  module.Receive(ask.data(), ask.size(), 0, frames);
  record(0);
  // A module with automatic output off is due at infinity, so the loop ends at once and the file
  // holds only the header and first record.
  for (double t = module.NextDue(); t < durationS; t = module.NextDue()) {
    module.Tick(t, frames);
    ++counts->samples;
    record(t);
    if (file.size() >= kPieceBytes) {
      if (!write(file)) return {};
      file.clear();
    }
  }
  write(file);
  return {};
}

}  // namespace kq::sim
