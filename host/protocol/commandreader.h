// Reads the host's byte stream as a module does: three-byte commands A5 code sum (the 0x5A
// family: KQ620/KQ630), two-byte commands A5 code (the KQ10 family), the PID read request
// A5 02 and the 23-byte PID write frame A5 A5 01 12 ... sum. Used by the simulator; pure.
#ifndef KQ_PROTOCOL_COMMANDREADER_H
#define KQ_PROTOCOL_COMMANDREADER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "protocol/frames.h"
#include "protocol/modelprofile.h"
#include "protocol/modulemodel.h"
#include "protocol/wire.h"

namespace kq {

struct HostCommand {
  enum class Kind : uint8_t {
    kCommand,   // A5 code sum (KQ620/KQ630, sum checked) or A5 code (KQ10)
    kPidRead,   // A5 02
    kPidWrite,  // A5 A5 01 12, nine gains, sum (checked)
  };
  Kind kind = Kind::kCommand;
  uint8_t code = 0;  // kCommand: the command byte
  PidGains gains{};  // kPidWrite: the gains
};

// Resynchronisation: a sequence that goes wrong (a wrong sum, a PID write frame whose length
// byte is not 0x12) is dropped and counted; if the byte that broke it is 0xA5 it starts the
// next command. A5 A5 4A is the 100 Hz rate command of KQ620/KQ630, A5 A5 01 starts a PID
// write frame, and A5 A5 followed by any other byte takes the second A5 as a new head.
class CommandReader {
 public:
  explicit CommandReader(ModuleModel model = ModuleModel::kKq620) { SetModel(model); }

  void SetModel(ModuleModel model) {
    twoByteCommands_ = FrameFamilyOf(model) == FrameFamily::kKq10;
    Reset();
  }
  void Reset() {
    state_ = State::kIdle;
    size_ = 0;
  }

  // Takes one byte; returns the command it completes, if any.
  std::optional<HostCommand> Feed(uint8_t b);

  // Bytes outside any command and broken sequences, counted since construction.
  uint64_t dropped() const { return dropped_; }

 private:
  enum class State : uint8_t { kIdle, kHead, kHeadHead, kCode, kPidWrite };

  std::optional<HostCommand> AfterHead(uint8_t b);

  bool twoByteCommands_ = false;  // A5 code, no sum
  State state_ = State::kIdle;
  uint8_t code_ = 0;
  std::array<uint8_t, wire::kPidWriteFrameSize> frame_{};
  std::size_t size_ = 0;
  uint64_t dropped_ = 0;
};

}  // namespace kq

#endif  // KQ_PROTOCOL_COMMANDREADER_H
