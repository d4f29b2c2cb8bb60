// A sink that writes down every frame and call as a line of text, for tests and benchmarks.
// Adjacent hex bytes are merged into one "hex .." entry, so the record does not depend on
// how the decoder cut the bytes into runs.
#ifndef KQ_TESTS_PROTOCOL_RECORDINGSINK_H
#define KQ_TESTS_PROTOCOL_RECORDINGSINK_H

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "protocol/decodersink.h"
#include "protocol/hextext.h"

namespace kq::testing {

class RecordingSink : public FrameByFrameSink {
 public:
  std::vector<std::string> calls;

  void Clear() { calls.clear(); }

  void OnHexBytes(std::span<const uint8_t> bytes) override {
    if (calls.empty() || calls.back().rfind("hex", 0) != 0) calls.emplace_back("hex");
    for (const uint8_t b : bytes) {
      calls.back().push_back(' ');
      AppendHexByte(calls.back(), b);
    }
  }
  void OnLineEnd() override { calls.emplace_back("lineEnd"); }
  // One line a frame: "euler 5a|kq10 R P Y", "triple GROUP X Y Z", "quat W X Y Z",
  // "status V,..", "ranges V,..", "pid G,..".
  // (Texts are built with append, not "literal" + string: GCC 12 warns falsely on that at -O3.)
  void OnFrame(const FrameReport& f, const LiveData& d) override {
    const std::span<const uint16_t> values(f.fields.data(), f.count);
    switch (f.kind) {
      case FrameReport::kKq10Euler:
      case FrameReport::kEuler:
        Add(f.kind == FrameReport::kKq10Euler ? "euler kq10" : "euler 5a", Angles(d));
        break;
      case FrameReport::kAcc:
      case FrameReport::kGyr:
      case FrameReport::kMag: {
        const ChartGroup g = f.Group();
        const int16_t* v = SensorTriple(d, g);
        char text[64];
        std::snprintf(text, sizeof text, "triple %d %d %d %d", static_cast<int>(g), v[0], v[1],
                      v[2]);
        calls.emplace_back(text);
        break;
      }
      case FrameReport::kQuat: {
        char text[96];
        std::snprintf(text, sizeof text, "quat %.4f %.4f %.4f %.4f",
                      static_cast<double>(d.quat[0]), static_cast<double>(d.quat[1]),
                      static_cast<double>(d.quat[2]), static_cast<double>(d.quat[3]));
        calls.emplace_back(text);
        break;
      }
      case FrameReport::kStatus:
        Add("status", List(values));
        break;
      case FrameReport::kRanges:
        Add("ranges", List(values));
        break;
      case FrameReport::kPid:
        Add("pid", List(values));
        break;
    }
  }
  void OnBlockEnd() override { calls.emplace_back("blockEnd"); }
  void OnRxTotal(int32_t total) override { Add("rx ", std::to_string(total)); }

  void Add(const char* name, const std::string& rest) {
    std::string s(name);
    s.append(rest);
    calls.push_back(std::move(s));
  }

  static std::string Angles(const LiveData& d) {
    char text[96];
    std::snprintf(text, sizeof text, " %.2f %.2f %.2f", static_cast<double>(d.roll),
                  static_cast<double>(d.pitch), static_cast<double>(d.yaw));
    return text;
  }
  static std::string List(std::span<const uint16_t> v) {
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) {
      s.push_back(i == 0 ? ' ' : ',');
      s.append(std::to_string(v[i]));
    }
    return s;
  }
};

}  // namespace kq::testing

#endif  // KQ_TESTS_PROTOCOL_RECORDINGSINK_H
