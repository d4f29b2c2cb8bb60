/*
 * Builds the byte sequences the tests feed in and steps the relay loop over them. Hex and ToHex
 * convert between text and bytes, and the frame builders add the header and the sum. SetUp must
 * power on before relay_start, and it then takes the start command away so that each test begins
 * with empty output.
 */
#include "relay_fixture.h"

#include <cstdio>
#include <sstream>

#include "protocol/wire.h"
#include "relay.h"
#include "sim/sim.h"
#include "usart.h"

namespace kqfw {

Bytes Hex(const std::string& text) {
  Bytes out;
  std::istringstream in(text);
  std::string token;
  while (in >> token) out.push_back(static_cast<uint8_t>(std::stoul(token, nullptr, 16)));
  return out;
}

std::string ToHex(const Bytes& bytes) {
  std::string out;
  char buf[4];
  for (uint8_t b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", b);
    out += buf;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

Bytes Frame(uint8_t type, const Bytes& data) {
  Bytes f = {kq::wire::kHead, kq::wire::kHead, type, static_cast<uint8_t>(data.size())};
  f.insert(f.end(), data.begin(), data.end());
  // The sum covers everything before it, both head bytes included: an FT_ACC frame without data
  // gives 5A + 5A + 15 + 00 = C9.
  f.push_back(kq::wire::Sum8(f.data(), static_cast<int>(f.size())));
  return f;
}

Bytes BadSum(Bytes frame) {
  frame.back() = static_cast<uint8_t>(frame.back() + 1);
  return frame;
}

Bytes LongFrame(uint8_t type, int length, uint8_t fill) {
  Bytes f = {kq::wire::kHead, kq::wire::kHead, type, static_cast<uint8_t>(length)};
  f.insert(f.end(), static_cast<size_t>(length), fill);
  f.push_back(kq::wire::Sum8(f.data(), static_cast<int>(f.size())));
  return f;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Repeat(uint8_t byte, int count) { return Bytes(static_cast<size_t>(count), byte); }

int RunUntilIdle() {
  int taken = 0;
  // The limit ends the run even if stata_reg never returns to zero.
  for (int guard = 0; guard < 10000; ++guard) {
    // Readiness is read before the pass, because the pass itself may clear the flag. The pass that
    // finds nothing ready still runs, which raises the LED again, but is not counted.
    const bool ready = stata_reg != 0;
    relay_pass();
    if (!ready) break;
    ++taken;
  }
  return taken;
}

void RelayTest::SetUp() {
  PowerOn();
  relay_start();
  start_output_ = kit::sim::TakeOutput();
  start_pulses_ = kit::sim::LedLowPulses();
}

void RelayTest::TearDown() { kit::sim::Reset(); }

}  // namespace kqfw
