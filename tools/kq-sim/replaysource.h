// The bytes of a captured module stream for --replay, handed out in order; with --loop the
// file starts again at its end.
#ifndef KQ_SIM_REPLAYSOURCE_H
#define KQ_SIM_REPLAYSOURCE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kq::sim {

class ReplaySource {
 public:
  ReplaySource() = default;
  ReplaySource(std::vector<uint8_t> bytes, bool loop) : bytes_(std::move(bytes)), loop_(loop) {}

  // Reads the whole file; false with *error set when it cannot be read.
  bool Load(const std::string& path, bool loop, std::string* error);

  // True once every byte has been handed out (never while looping over a non-empty file).
  bool done() const { return pos_ >= bytes_.size(); }

  // Appends the next bytes, at most max of them and never across the end of the file, to
  // out; returns how many.
  std::size_t Next(std::size_t max, std::vector<uint8_t>& out);

 private:
  std::vector<uint8_t> bytes_;
  bool loop_ = false;
  std::size_t pos_ = 0;
};

}  // namespace kq::sim

#endif  // KQ_SIM_REPLAYSOURCE_H
