// Helpers of the firmware's PC tests: frame bytes, power-on, running the relay loop.
#ifndef KQ_TESTS_FIRMWARE_RELAY_FIXTURE_H
#define KQ_TESTS_FIRMWARE_RELAY_FIXTURE_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace kqfw {

using Bytes = std::vector<uint8_t>;

// "5A 5A 45 06" -> bytes.
Bytes Hex(const std::string& text);
std::string ToHex(const Bytes& bytes);

// A 0x5A frame of `type` carrying `data`, with its sum.
Bytes Frame(uint8_t type, const Bytes& data);
// The same frame with its sum byte off by one.
Bytes BadSum(Bytes frame);
// A frame whose length byte says `length`, carrying `length` copies of `fill`, with its sum.
Bytes LongFrame(uint8_t type, int length, uint8_t fill);
Bytes Cat(std::initializer_list<Bytes> parts);
Bytes Repeat(uint8_t byte, int count);

// What the start-up code does on the chip: every static variable of the firmware zero; the
// simulated devices at their reset state.
void PowerOn();

// Runs loop passes while a frame is ready, then one idle pass (LED back high). Returns the
// number of passes that took a frame.
int RunUntilIdle();

// Fresh board: power-on and `main` up to its loop (relay_start); the start command is
// taken off the output.
class RelayTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  Bytes start_output_;
  int start_pulses_ = 0;
};

}  // namespace kqfw

#endif  // KQ_TESTS_FIRMWARE_RELAY_FIXTURE_H
