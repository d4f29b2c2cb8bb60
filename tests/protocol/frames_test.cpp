/*
 * Checks the byte layout of the frames a module sends and of the commands a host sends, by
 * comparing built frames with worked hex examples. Frames from the builders also go through the
 * matching checkers and parsers, then again with one byte changed or cut off, to show which error
 * results. Field tests cover big-endian reading and writing, scaling between raw and real values,
 * and clamping. The fast sum is compared with the plain byte sum, and the required data lengths
 * are checked per type and model.
 */
#include "protocol/frames.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "protocol/hextext.h"
#include "protocol/modelprofile.h"
#include "protocol/wire.h"

namespace kq {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Hex(std::string_view text) { return ParseHexText(text); }

// Worked example: roll 12.34, pitch -5.00, yaw 180.00.
TEST(UploadFrame, EulerExample) {
  // -500 is FE0C in two's complement and 18000 is 4650, high byte first. The ten bytes before the
  // sum add up to 375, and the low byte 75 is sent.
  EXPECT_EQ(BuildEulerFrame(1234, -500, 18000), Hex("5A 5A 45 06 04 D2 FE 0C 46 50 75"));
}

TEST(UploadFrame, Builders) {
  EXPECT_EQ(BuildAccFrame(1, -1, 0x1234), Hex("5A5A 15 06 0001 FFFF 1234 14"));
  EXPECT_EQ(BuildGyrFrame(0, 0, 0), Hex("5A5A 25 06 0000 0000 0000 DF"));
  EXPECT_EQ(BuildMagFrame(0, 0, 0), Hex("5A5A 35 06 0000 0000 0000 EF"));
  EXPECT_EQ(BuildQuatFrame(10000, 0, 0, 0), Hex("5A5A 65 08 2710 0000 0000 0000 58"));
  const uint16_t status[] = {3, 3, 3, 100};
  EXPECT_EQ(BuildStatusFrame(status), Hex("5A5A 75 08 0003 0003 0003 0064 9E"));
  const uint16_t ranges[] = {8, 2000};
  EXPECT_EQ(BuildRangeFrame(ranges), Hex("5A5A 85 04 0008 07D0 1C"));
  PidGains gains{};
  gains[0] = 0x8000;
  const Bytes pid = BuildPidFrame(gains);
  // Four bytes of head, type and length, 18 for nine two-byte gains, and one for the sum.
  ASSERT_EQ(pid.size(), 23u);
  EXPECT_EQ(pid[2], wire::FT_PID);
  EXPECT_EQ(pid[3], 18);
  EXPECT_EQ(CheckUploadFrame(pid), FrameCheck::kOk);
  // The length field is one byte, so 256 data bytes can't be described and the builder returns an
  // empty frame. With 255 the frame has 4 + 255 + 1 = 260 bytes.
  EXPECT_TRUE(BuildUploadFrame(0x99, std::vector<uint8_t>(256)).empty());
  EXPECT_EQ(BuildUploadFrame(0x99, std::vector<uint8_t>(255)).size(), 260u);
}

TEST(UploadFrame, EmptyDataIsFiveBytes) {
  const Bytes f = BuildUploadFrame(wire::FT_EULER, {});
  EXPECT_EQ(f, Hex("5A 5A 45 00 F9"));  // sum of the four bytes before it
  EXPECT_EQ(CheckUploadFrame(f), FrameCheck::kOk);
}

TEST(UploadFrame, Checker) {
  Bytes f = BuildEulerFrame(1234, -500, 18000);
  UploadFrameView view;
  ASSERT_EQ(CheckUploadFrame(f, &view), FrameCheck::kOk);
  EXPECT_EQ(view.type, wire::FT_EULER);
  EXPECT_EQ(view.data.size(), 6u);
  // Pitch is the second value, so it starts two bytes into the data.
  EXPECT_EQ(ReadSigned16(view.data.data() + 2), -500);

  Bytes bad = f;
  ++bad.back();  // sum off by one
  EXPECT_EQ(CheckUploadFrame(bad), FrameCheck::kBadSum);
  bad = f;
  bad[1] = 0x5B;
  EXPECT_EQ(CheckUploadFrame(bad), FrameCheck::kBadHead);
  bad = f;
  // The length byte still says 6, but the frame now has 10 bytes instead of 11. The result is a
  // length mismatch, not a bad sum.
  bad.pop_back();
  EXPECT_EQ(CheckUploadFrame(bad), FrameCheck::kLengthMismatch);
  // Even a frame without data needs five bytes, so four are refused as too short.
  EXPECT_EQ(CheckUploadFrame(Hex("5A 5A 45 00")), FrameCheck::kTooShort);
}

TEST(Fields, SignedAndUnsignedExtremes) {
  const uint8_t min[] = {0x80, 0x00};
  const uint8_t max[] = {0x7F, 0xFF};
  EXPECT_EQ(ReadSigned16(min), -32768);
  EXPECT_EQ(ReadUnsigned16(min), 32768);
  EXPECT_EQ(ReadSigned16(max), 32767);
  EXPECT_FLOAT_EQ(AngleFromRaw(-32768), -327.68f);
  EXPECT_FLOAT_EQ(AngleFromRaw(32767), 327.67f);
  EXPECT_FLOAT_EQ(QuatFromRaw(-32768), -3.2768f);
  uint8_t out[2];
  WriteBig16(out, 0x1234);
  EXPECT_EQ(out[0], 0x12);
  EXPECT_EQ(out[1], 0x34);
}

TEST(Fields, FloatDivisionEqualsDoubleDivisionForEveryRawValue) {
  // The counter is an int because an int16_t could not step past 32767 to end the loop. Equality
  // is exact, not approximate, for all 65536 raw values.
  for (int r = -32768; r <= 32767; ++r) {
    const auto raw = static_cast<int16_t>(r);
    ASSERT_EQ(AngleFromRaw(raw), static_cast<float>(r / 100.0)) << r;
    ASSERT_EQ(QuatFromRaw(raw), static_cast<float>(r / 10000.0)) << r;
  }
}

TEST(Fields, Scaling) {
  EXPECT_EQ(AngleToRaw(12.34), 1234);
  EXPECT_EQ(AngleToRaw(-5.0), -500);
  // 1000 degrees would be 100000 as a raw value, so it is clamped to the int16 limit instead of
  // wrapping to an unrelated angle.
  EXPECT_EQ(AngleToRaw(1000.0), 32767);
  EXPECT_EQ(AngleToRaw(-1000.0), -32768);
  // 0.0 / 0.0 is NaN and stays NaN when multiplied. It has a fixed result, the lowest raw value,
  // since converting NaN straight to an integer is undefined in C++.
  EXPECT_EQ(AngleToRaw(0.0 / 0.0 * 0.0), -32768);
  EXPECT_EQ(QuatToRaw(0.70711), 7071);
  EXPECT_EQ(QuatToRaw(-1.0), -10000);
}

// The wide sum is the plain one for every length a frame can have and past the point where
// its partial sums are folded, from any alignment, with all bytes at 0xFF too.
TEST(Sum8Wide, EqualsTheByteSum) {
  std::vector<uint8_t> bytes(1200);
  uint32_t seed = 99;
  // Uses bits 16 to 23 of the generator, as the low bits of such a sequence repeat after a short
  // cycle. The fixed seed gives the same bytes on every run.
  for (uint8_t& b : bytes) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  const std::vector<uint8_t> ones(1200, 0xFF);
  // as_const gives both pointers the same type, which a braced list in a range-based for needs.
  for (const std::vector<uint8_t>* data : {&std::as_const(bytes), &ones}) {
    for (std::size_t start = 0; start < 8; ++start) {
      // Tries every length from 0 to 300, which covers the longest frame of 260 bytes, then goes
      // on in steps of 97 to the end of the buffer.
      for (std::size_t n = 0; n + start <= data->size(); n += n < 300 ? 1 : 97) {
        ASSERT_EQ(Sum8Wide(data->data() + start, n),
                  wire::Sum8(data->data() + start, static_cast<int>(n)))
            << start << " " << n;
      }
    }
  }
}

TEST(RequiredDataLength, PerTypeAndModel) {
  const ModelProfile& kq620 = *ProfileOf(ModuleModel::kKq620);
  const ModelProfile& kq630 = *ProfileOf(ModuleModel::kKq630);
  EXPECT_EQ(RequiredDataLength(wire::FT_EULER, kq620), 6);
  EXPECT_EQ(RequiredDataLength(wire::FT_MAG, kq620), 6);
  EXPECT_EQ(RequiredDataLength(wire::FT_QUAT, kq630), 8);
  // Two bytes per value shown: all for KQ630, the first two for KQ620.
  EXPECT_EQ(RequiredDataLength(wire::FT_STATUS, kq620), 4);
  EXPECT_EQ(RequiredDataLength(wire::FT_STATUS, kq630), 8);
  EXPECT_EQ(RequiredDataLength(wire::FT_RANGE, kq620), 4);
  EXPECT_EQ(RequiredDataLength(wire::FT_RANGE, kq630), 6);
  EXPECT_EQ(RequiredDataLength(wire::FT_PID, kq620), 18);
  // An unknown type requires no data, so the result is 0 rather than an error value.
  EXPECT_EQ(RequiredDataLength(0x99, kq620), 0);
}

// Worked example: a KQ10 frame of yaw 180.00, roll 12.34, pitch -5.00.
TEST(Kq10Frame, Example) {
  const Kq10Frame f = BuildKq10Frame(18000, 1234, -500);
  EXPECT_EQ(Bytes(f.begin(), f.end()), Hex("AA 46 50 04 D2 FE 0C 55"));
  EXPECT_TRUE(CheckKq10Frame(f));
  Kq10Frame bad = f;
  // This frame has no sum; it is recognised by its AA head, its 55 end and its length of eight, so
  // a wrong last byte is enough to refuse it.
  bad[7] = 0x54;
  EXPECT_FALSE(CheckKq10Frame(bad));
  EXPECT_FALSE(CheckKq10Frame(std::span(f).first(7)));
}

struct CommandCase {
  uint8_t code;
  const char* text;
};

// Every three-byte command obeys the sum rule.
TEST(Commands, ThreeByteTable) {
  const CommandCase cases[] = {
      {0x45, "A5 45 EA"}, {0x15, "A5 15 BA"}, {0x25, "A5 25 CA"}, {0x35, "A5 35 DA"},
      {0x65, "A5 65 0A"}, {0x95, "A5 95 3A"}, {0xB5, "A5 B5 5A"}, {0xC5, "A5 C5 6A"},
      {0xD5, "A5 D5 7A"}, {0xE5, "A5 E5 8A"}, {0xA4, "A5 A4 49"}, {0xA5, "A5 A5 4A"},
      {0xA6, "A5 A6 4B"}, {0x59, "A5 59 FE"}, {0x57, "A5 57 FC"}, {0x58, "A5 58 FD"},
      {0x85, "A5 85 2A"}, {0x75, "A5 75 1A"}, {0xAA, "A5 AA 4F"}, {0xCC, "A5 CC 71"},
      {0xAF, "A5 AF 54"}, {0xAE, "A5 AE 53"},
  };
  // The third byte is the low byte of head plus code: A5 + 45 = EA fits, while A5 + AA = 14F wraps
  // to 4F.
  for (const auto& c : cases) {
    const auto cmd = BuildCommand(c.code);
    EXPECT_EQ(FormatHexBytes(cmd), c.text);
    EXPECT_TRUE(CheckCommand(cmd));
    EXPECT_TRUE(CheckCommand(Hex(c.text)));
  }
  EXPECT_FALSE(CheckCommand(Hex("A5 45 EB")));
  EXPECT_FALSE(CheckCommand(Hex("A5 45")));
}

TEST(Commands, Kq10AndPidRead) {
  EXPECT_EQ(FormatHexBytes(BuildKq10Command(wire::CMD10_QUERY_EULER)), "A5 51");
  EXPECT_EQ(FormatHexBytes(BuildKq10Command(wire::CMD10_AUTO_EULER)), "A5 52");
  EXPECT_EQ(FormatHexBytes(BuildKq10Command(wire::CMD10_CALIBRATE)), "A5 54");
  EXPECT_EQ(FormatHexBytes(BuildKq10Command(wire::CMD10_YAW_ZERO)), "A5 55");
  EXPECT_EQ(FormatHexBytes(kPidReadRequest), "A5 02");
}

// Worked example (all nine gains 100) and edge cases of the PID write frame.
TEST(PidWrite, Frames) {
  PidGains hundred;
  hundred.fill(100);
  const PidWriteFrame f = BuildPidWriteFrame(hundred);
  EXPECT_EQ(FormatHexBytes(std::span(f).first(4)), "A5 A5 01 12");
  // The head bytes add up to 15D and nine times 64 hex to 384, so the low bytes give 5D + 84 = E1.
  EXPECT_EQ(f[22], 0xE1);
  std::string text = "A5A50112";
  for (int i = 0; i < 9; ++i) text += "0064";
  text += "E1";
  EXPECT_EQ(PidWriteHexText(hundred), text);
  EXPECT_EQ(ParseHexText(PidWriteHexText(hundred)), Bytes(f.begin(), f.end()));

  PidGains zero{};
  const PidWriteFrame z = BuildPidWriteFrame(zero);
  // With all gains zero, the sum comes from the head bytes alone: A5 + A5 + 01 + 12 = 15D.
  EXPECT_EQ(z[22], 0x5D);
  for (int i = 4; i < 22; ++i) EXPECT_EQ(z[static_cast<std::size_t>(i)], 0);
  EXPECT_EQ(PidWriteHexText(zero).size(), 46u);

  PidGains first{};
  first[0] = 65535;
  const PidWriteFrame m = BuildPidWriteFrame(first);
  EXPECT_EQ(FormatHexBytes(std::span(m).first(6)), "A5 A5 01 12 FF FF");
  // FF + FF adds 1FE to the 15D of the head bytes, and the low byte of 35B is 5B.
  EXPECT_EQ(m[22], 0x5B);
  EXPECT_EQ(PidWriteHexText(first).substr(44), "5B");
}

TEST(PidWrite, ParseRoundTripAndRefusals) {
  // The gains mix small values, values that need both bytes, the maximum 65535 and 32768, which
  // would turn negative if read as signed.
  PidGains g = {1, 2, 3, 400, 500, 600, 65535, 32768, 0};
  PidWriteFrame f = BuildPidWriteFrame(g);
  ASSERT_TRUE(ParsePidWriteFrame(f).has_value());
  EXPECT_EQ(*ParsePidWriteFrame(f), g);
  f[22] ^= 1;
  EXPECT_FALSE(ParsePidWriteFrame(f).has_value());
  f = BuildPidWriteFrame(g);
  f[3] = 0x11;
  EXPECT_FALSE(ParsePidWriteFrame(f).has_value());
  // Without the sum byte the frame is one short of 23 bytes and must be refused.
  EXPECT_FALSE(ParsePidWriteFrame(std::span(f).first(22)).has_value());
}

}  // namespace
}  // namespace kq
