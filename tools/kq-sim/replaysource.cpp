#include "replaysource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace kq::sim {

bool ReplaySource::Load(const std::string& path, bool loop, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *error = "cannot read " + path;
    return false;
  }
  loop_ = loop;
  pos_ = 0;
  return true;
}

std::size_t ReplaySource::Next(std::size_t max, std::vector<uint8_t>& out) {
  if (done()) return 0;
  const std::size_t n = std::min(max, bytes_.size() - pos_);
  const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(pos_);
  out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(n));
  pos_ += n;
  if (pos_ == bytes_.size() && loop_) pos_ = 0;
  return n;
}

}  // namespace kq::sim
