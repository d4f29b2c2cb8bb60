// A long mixed stream of module frames and the check of what the relay sent back: every
// valid frame of a relayed type comes back byte for byte, per type in arrival order, except
// those a later frame of the same type replaced before the loop could take them ("latest
// wins"). Which frames those can be is computed from the relay's own timing.
#ifndef KQ_TESTS_FIRMWARE_RELAY_STREAM_H
#define KQ_TESTS_FIRMWARE_RELAY_STREAM_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "relay_fixture.h"

namespace kqfw {

struct StreamFrame {
  uint8_t type = 0;
  Bytes bytes;
  size_t end = 0;              // offset in the stream just past its last byte
  size_t data_start = 0;       // offset of its first data byte
  bool relayed = false;        // a valid frame the relay sends back
  bool writes_buffer = false;  // a frame of a relayed type that fits its type buffer
};

struct Stream {
  Bytes bytes;
  std::vector<StreamFrame> frames;
};

// `count` frames of every kind (relayed types with good and bad sums, the other module
// types, unknown types, frames too long for the buffers, stray bytes, bursts of one type).
Stream MakeMixedStream(int count, uint32_t seed);

// The frames (indices into stream.frames) that the relay loop does not send back when the
// stream arrives at line rate and every frame it sends takes its length in byte times times
// `send_cost` (1: 9600 baud both ways), the loop taking a ready frame at the earliest `lag`
// byte times after it became ready: those overwritten by a later frame of their type (in
// part or whole) before the loop was free to take them. lag 0 is the board; a larger lag
// allows for a host that runs the firmware late; a lag as long as the stream is a loop that
// runs only after everything has arrived.
std::vector<bool> ModelDrops(const Stream& stream, size_t lag, size_t send_cost = 1);

struct StreamCheck {
  bool ok = false;
  std::string error;
  int expected = 0;  // valid frames of relayed types sent in
  int relayed = 0;   // of them, came back
  int dropped = 0;   // replaced before the loop took them
};

// A valid frame of a relayed type may be missing only where `may_drop` (from ModelDrops)
// says so.
StreamCheck CheckRelayed(const Stream& stream, const Bytes& output,
                         const std::vector<bool>& may_drop);

}  // namespace kqfw

#endif  // KQ_TESTS_FIRMWARE_RELAY_STREAM_H
