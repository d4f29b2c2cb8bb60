// The symbolic link of --link to the device path. It replaces an existing link and nothing
// else, and is removed at the end if it still points at our device.
#ifndef KQ_SIM_DEVICELINK_H
#define KQ_SIM_DEVICELINK_H

#include <string>

namespace kq::sim {

class DeviceLink {
 public:
  DeviceLink() = default;
  DeviceLink(const DeviceLink&) = delete;
  DeviceLink& operator=(const DeviceLink&) = delete;
  ~DeviceLink();

  // Makes path a link to target; false with *error set when path is not a link or the link
  // cannot be made.
  bool Make(const std::string& path, const std::string& target, std::string* error);

 private:
  std::string path_, target_;
};

}  // namespace kq::sim

#endif  // KQ_SIM_DEVICELINK_H
