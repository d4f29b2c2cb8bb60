#include "protocol/readouttexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/frames.h"
#include "protocol/sinkfanout.h"
#include "protocol/streamdecoder.h"

namespace kq {
namespace {

using Bytes = std::vector<uint8_t>;
using Fields = ReadoutTexts::Fields;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes Kq10(int16_t yaw, int16_t roll, int16_t pitch) {
  const Kq10Frame f = BuildKq10Frame(yaw, roll, pitch);
  return Bytes(f.begin(), f.end());
}

const std::string kA(kAngleTextBeforeData), kC(kCountTextBeforeData);

// The texts after a real decoder has fed each block in turn: each group keeps its texts until
// its next frame, the latest frame of a block wins, the separator goes in as given.
TEST(ReadoutTexts, FollowTheDecodedFrames) {
  const struct {
    const char* what;
    ModuleModel model;
    std::string separator;
    std::vector<Bytes> blocks;
    Fields fields;
    bool lastBlockChanged;
  } cases[] = {
      {"nothing received yet",
       ModuleModel::kKq630,
       ".",
       {},
       ReadoutTexts::FieldsBeforeData(),
       false},
      {"angles with a decimal comma, the counts keep their first texts",
       ModuleModel::kKq630,
       ",",
       {BuildEulerFrame(-500, 1234, -32768)},
       {"-5,00", "12,34", "-327,68", kC, kC, kC, kC, kC, kC, kC, kC, kC},
       true},
      {"each sensor group in its place; the last Euler frame of a block wins",
       ModuleModel::kKq630,
       ".",
       {Cat({BuildEulerFrame(1, 2, 3), BuildEulerFrame(-1, 0, 18000)}), BuildAccFrame(-1, 0, 32767),
        BuildGyrFrame(7, -8, 9), BuildMagFrame(-32768, 0, 1)},
       {"-0.01", "0.00", "180.00", "-1", "0", "32767", "7", "-8", "9", "-32768", "0", "1"},
       true},
      {"the counts of one group, then angles beside a quaternion",
       ModuleModel::kKq630,
       ".",
       {BuildAccFrame(5, 5, 5), Cat({BuildQuatFrame(10000, 0, 0, 0), BuildEulerFrame(1, 1, 1)})},
       {"0.01", "0.01", "0.01", "5", "5", "5", kC, kC, kC, kC, kC, kC},
       true},
      {"a quaternion alone",
       ModuleModel::kKq630,
       ".",
       {BuildQuatFrame(1, 2, 3, 4)},
       ReadoutTexts::FieldsBeforeData(),
       false},
      {"a separator of several bytes, KQ10 angle order",
       ModuleModel::kKq10,
       "\u066B",
       {Kq10(9000, -4500, 1)},
       {"-45\u066B00", "0\u066B01", "90\u066B00", kC, kC, kC, kC, kC, kC, kC, kC, kC},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReadoutTexts texts(c.separator);
    // The update after each block is made here, to see what it says.
    StreamDecoder decoder(texts);
    bool changed = false;
    for (const Bytes& b : c.blocks) {
      decoder.DecodeIncoming(b, c.model);
      changed = texts.Update();
    }
    EXPECT_EQ(texts.fields(), c.fields);
    EXPECT_EQ(changed, c.lastBlockChanged);
    EXPECT_FALSE(texts.Update());  // nothing is left over for a second update
  }
}

// The TXT row of the texts before any frame and after one, byte for byte.
TEST(ReadoutTexts, RowIsTheTxtLogRow) {
  ReadoutTexts texts(",");
  EXPECT_EQ(texts.Row(), std::string("       0.00  ") + "       0.00  " + "       0.00  " +
                             std::string("     0       ") + "     0       " + "     0       " +
                             "     0       " + "     0       " + "     0       " + "     0       " +
                             "     0       " + "     0");
  StreamDecoder decoder(texts);
  decoder.DecodeIncoming(Cat({BuildEulerFrame(-500, 1234, 18000), BuildAccFrame(-32768, 1, 0)}),
                         ModuleModel::kKq620);
  EXPECT_EQ(texts.Row(), std::string("-5,00        12,34        180,00       -32768       ") +
                             "1            0            " + "     0       " + "     0       " +
                             "     0       " + "     0       " + "     0       " + "     0");
}

// The row asked for at a block's end is that block's, also by a sink registered before the
// texts: they take the values from the runs, which all come before the end.
TEST(ReadoutTexts, TheRowAtABlocksEndIsThatBlocksWhereverTheTextsStand) {
  ReadoutTexts texts(".");
  struct RowAtEnd : DecoderSink {
    explicit RowAtEnd(ReadoutTexts& t) : texts(t) {}
    void OnFrames(const FrameRun&) override {}
    void OnBlockEnd() override { rows.push_back(texts.Row()); }
    ReadoutTexts& texts;
    std::vector<std::string> rows;
  } log(texts);
  SinkFanOut fan;
  fan.Add(log, SinkFanOut::HexText::kIgnored);
  fan.Add(texts, SinkFanOut::HexText::kIgnored);
  StreamDecoder decoder(fan);
  decoder.DecodeIncoming(BuildEulerFrame(100, -200, 300), ModuleModel::kKq620);
  decoder.DecodeIncoming(BuildMagFrame(7, 8, 9), ModuleModel::kKq620);
  ASSERT_EQ(log.rows.size(), 2u);
  EXPECT_EQ(log.rows[0].substr(0, 39), "1.00         -2.00        3.00         ");
  EXPECT_EQ(log.rows[1], texts.Row());
  EXPECT_EQ(log.rows[1].substr(log.rows[1].size() - 27), "7            8            9");
}

// Initial texts other than the default stay until the group's first frame.
TEST(ReadoutTexts, InitialTextsAreKept) {
  Fields initial;
  for (std::size_t i = 0; i < initial.size(); ++i) initial[i] = "box" + std::to_string(i);
  ReadoutTexts texts(".", initial);
  StreamDecoder decoder(texts);
  decoder.DecodeIncoming(BuildGyrFrame(1, 2, 3), ModuleModel::kKq620);
  Fields expected = initial;
  expected[6] = "1";
  expected[7] = "2";
  expected[8] = "3";
  EXPECT_EQ(texts.fields(), expected);
}

}  // namespace
}  // namespace kq
