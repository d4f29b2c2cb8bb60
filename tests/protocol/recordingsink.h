// A DecoderSink that writes down every call as a line of text, for tests and benchmarks.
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

class RecordingSink : public DecoderSink {
 public:
  std::vector<std::string> calls;

  void Clear() { calls.clear(); }

  void OnHexByte(uint8_t b) override {
    if (calls.empty() || calls.back().rfind("hex", 0) != 0) calls.emplace_back("hex");
    calls.back().push_back(' ');
    AppendHexByte(calls.back(), b);
  }
  void OnLineEnd() override { calls.emplace_back("lineEnd"); }
  // (Texts are built with append, not "literal" + string: GCC 12 warns falsely on that at -O3.)
  void OnAngleStats(const LiveData& d) override { Add("stats", Angles(d)); }
  void OnEuler(const LiveData& d) override { Add("euler", Angles(d)); }
  void OnAttitude(const LiveData& d, AttitudeMapping m) override {
    Add(m == AttitudeMapping::kKq10 ? "attitude kq10" : "attitude 5a", Angles(d));
  }
  void OnTriple(ChartGroup g, const LiveData& d) override {
    const int16_t* v = g == kGroupAcc ? d.acc : g == kGroupGyr ? d.gyr : d.mag;
    char text[64];
    std::snprintf(text, sizeof text, "triple %d %d %d %d", static_cast<int>(g), v[0], v[1], v[2]);
    calls.emplace_back(text);
  }
  void OnQuaternion(const LiveData& d) override {
    char text[96];
    std::snprintf(text, sizeof text, "quat %.4f %.4f %.4f %.4f", static_cast<double>(d.quat[0]),
                  static_cast<double>(d.quat[1]), static_cast<double>(d.quat[2]),
                  static_cast<double>(d.quat[3]));
    calls.emplace_back(text);
  }
  void OnStatus(std::span<const uint16_t> v) override { Add("status", List(v)); }
  void OnRanges(std::span<const uint16_t> v) override { Add("ranges", List(v)); }
  void OnPid(const PidGains& g) override { Add("pid", List(g)); }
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
