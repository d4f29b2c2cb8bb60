/*
 * Checks that a CommandReader, fed one byte at a time, picks whole host commands out of a byte
 * stream. A helper turns hex text into bytes, feeds them to a new reader and lists the results as
 * strings, so that a test compares whole sequences, including what comes after noise or a broken
 * command. The cases cover summed three-byte commands, PID requests and writes, the shorter KQ10
 * form, and a model change halfway through a command.
 */
#include "protocol/commandreader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/hextext.h"

namespace kq {
namespace {

// Feeds a hex text and writes down each command as "cmd XX", "pidread" or "pidwrite g0,..".
std::vector<std::string> Read(ModuleModel model, std::string_view hex,
                              uint64_t* dropped = nullptr) {
  // A new reader for each call, so no half-read command carries over from one text to the next.
  CommandReader reader(model);
  std::vector<std::string> out;
  for (const uint8_t b : ParseHexText(hex)) {
    if (auto c = reader.Feed(b)) {
      switch (c->kind) {
        case HostCommand::Kind::kCommand: {
          std::string s = "cmd ";
          AppendHexByte(s, c->code);
          out.push_back(s);
          break;
        }
        case HostCommand::Kind::kPidRead:
          out.emplace_back("pidread");
          break;
        case HostCommand::Kind::kPidWrite: {
          std::string s = "pidwrite";
          for (std::size_t i = 0; i < c->gains.size(); ++i) {
            // A space goes before the first gain and commas between the rest, which gives
            // "pidwrite 1,2,..".
            s += (i ? "," : " ") + std::to_string(c->gains[i]);
          }
          out.push_back(s);
          break;
        }
      }
    }
  }
  if (dropped) *dropped = reader.dropped();
  return out;
}

using Calls = std::vector<std::string>;

TEST(CommandReader, ThreeByteCommands) {
  EXPECT_EQ(Read(ModuleModel::kKq620, "A5 45 EA A5 85 2A A5 75 1A"),
            (Calls{"cmd 45", "cmd 85", "cmd 75"}));
  // A5 is both the head and a valid code: A5 + A5 = 14A, so the low byte 4A completes the command.
  EXPECT_EQ(Read(ModuleModel::kKq630, "A5A54A A5A449"), (Calls{"cmd A5", "cmd A4"}));
}

TEST(CommandReader, BadSumIsDroppedAndResynchronises) {
  uint64_t dropped = 0;
  EXPECT_EQ(Read(ModuleModel::kKq620, "A5 45 EB A5 45 EA", &dropped), (Calls{"cmd 45"}));
  // The count goes up by one for the broken command, not by one for each of its bytes.
  EXPECT_EQ(dropped, 1u);
  // A head inside a broken command starts the next one.
  EXPECT_EQ(Read(ModuleModel::kKq620, "A5 45 A5 15 BA"), (Calls{"cmd 15"}));
  // The first three A5 bytes fail as a command, since the sum would have to be 4A. The last of
  // them must still serve as the head of A5 45 EA.
  EXPECT_EQ(Read(ModuleModel::kKq620, "00 11 A5 A5 A5 45 EA"), (Calls{"cmd 45"}));
}

TEST(CommandReader, PidReadAndWrite) {
  EXPECT_EQ(Read(ModuleModel::kKq620, "A5 02 A5 02"), (Calls{"pidread", "pidread"}));
  PidGains g = {1, 2, 3, 4, 5, 6, 7, 8, 65535};
  const std::string text = PidWriteHexText(g) + " A5 02";
  EXPECT_EQ(Read(ModuleModel::kKq620, text), (Calls{"pidwrite 1,2,3,4,5,6,7,8,65535", "pidread"}));
  EXPECT_EQ(Read(ModuleModel::kKq10, text), (Calls{"pidwrite 1,2,3,4,5,6,7,8,65535", "pidread"}));
  std::string bad = PidWriteHexText(g);
  // Changes the low digit of the sum and keeps 46 digits, so the command appended below still
  // splits into the right byte pairs.
  bad.back() = bad.back() == '0' ? '1' : '0';
  uint64_t dropped = 0;
  EXPECT_EQ(Read(ModuleModel::kKq630, bad + "A5 45 EA", &dropped), (Calls{"cmd 45"}));
  EXPECT_EQ(dropped, 1u);
  // The fourth byte of a PID write is 12, so 13 breaks the frame at its head and the command after
  // it is still read.
  EXPECT_EQ(Read(ModuleModel::kKq630, "A5 A5 01 13 A5 45 EA"), (Calls{"cmd 45"}));
}

TEST(CommandReader, Kq10TwoByteCommands) {
  EXPECT_EQ(Read(ModuleModel::kKq10, "A5 51 A5 52 A5 54 A5 55"),
            (Calls{"cmd 51", "cmd 52", "cmd 54", "cmd 55"}));
  // A three-byte command sent to a KQ10 reads as its first two bytes; the sum is dropped.
  EXPECT_EQ(Read(ModuleModel::kKq10, "A5 45 EA A5 51"), (Calls{"cmd 45", "cmd 51"}));
}

TEST(CommandReader, ModelChangeResets) {
  CommandReader r(ModuleModel::kKq620);
  EXPECT_FALSE(r.Feed(0xA5).has_value());
  r.SetModel(ModuleModel::kKq10);
  EXPECT_FALSE(r.Feed(0x51).has_value());  // the A5 before the change is gone
  EXPECT_FALSE(r.Feed(0xA5).has_value());
  ASSERT_TRUE(r.Feed(0x51).has_value());
}

}  // namespace
}  // namespace kq
