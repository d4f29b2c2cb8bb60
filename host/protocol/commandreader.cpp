/*
 * Runs a state machine over single bytes, where state_ holds how much of a command has matched so
 * far. Feed handles each state and leaves the byte after a head to AfterHead, which two states
 * share. A broken sequence adds one to dropped_, however many bytes it had.
 */
#include "protocol/commandreader.h"

namespace kq {

std::optional<HostCommand> CommandReader::AfterHead(uint8_t b) {
  // An A5 has been taken; b is the byte after it.
  if (b == wire::kPidRequestCode) {
    state_ = State::kIdle;
    return HostCommand{HostCommand::Kind::kPidRead, b, {}};
  }
  // Tested before the two-byte family returns, so a PID write frame can start there too.
  if (b == wire::kCommandHead) {
    state_ = State::kHeadHead;
    return std::nullopt;
  }
  if (twoByteCommands_) {
    state_ = State::kIdle;
    return HostCommand{HostCommand::Kind::kCommand, b, {}};
  }
  code_ = b;
  state_ = State::kCode;
  return std::nullopt;
}

std::optional<HostCommand> CommandReader::Feed(uint8_t b) {
  switch (state_) {
    case State::kIdle:
      if (b == wire::kCommandHead) {
        state_ = State::kHead;
      } else {
        ++dropped_;
      }
      return std::nullopt;

    case State::kHead:
      return AfterHead(b);

    case State::kHeadHead:
      if (b == wire::kPidWriteFunction) {
        frame_[0] = wire::kCommandHead;
        frame_[1] = wire::kCommandHead;
        frame_[2] = b;
        size_ = 3;
        state_ = State::kPidWrite;
        return std::nullopt;
      }
      if (!twoByteCommands_ && b == wire::CommandSum(wire::kCommandHead)) {
        state_ = State::kIdle;
        return HostCommand{HostCommand::Kind::kCommand, wire::kCommandHead, {}};
      }
      // In A5 A5 02 the first A5 is dropped and the rest is a PID read request.
      ++dropped_;  // the first A5; the second one is a head with b after it
      return AfterHead(b);

    case State::kCode:
      if (b == wire::CommandSum(code_)) {
        state_ = State::kIdle;
        return HostCommand{HostCommand::Kind::kCommand, code_, {}};
      }
      ++dropped_;
      state_ = b == wire::kCommandHead ? State::kHead : State::kIdle;
      return std::nullopt;

    case State::kPidWrite:
      // size_ is 3 only for the byte right after the function code, so later bytes are stored
      // unchecked until the frame is full.
      if (size_ == 3 && b != wire::kPidWriteLength) {
        ++dropped_;
        state_ = b == wire::kCommandHead ? State::kHead : State::kIdle;
        return std::nullopt;
      }
      frame_[size_++] = b;
      if (size_ < frame_.size()) return std::nullopt;
      state_ = State::kIdle;
      size_ = 0;
      if (auto gains = ParsePidWriteFrame(frame_)) {
        return HostCommand{HostCommand::Kind::kPidWrite, wire::FT_PID, *gains};
      }
      // A full frame that fails to parse counts once, and its bytes are not searched for another
      // head.
      ++dropped_;
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace kq
