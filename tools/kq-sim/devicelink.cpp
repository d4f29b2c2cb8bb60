/*
 * Makes the link and remembers path and target only on success, so the destructor removes nothing
 * that Make did not create.
 */
#include "devicelink.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kq::sim {

bool DeviceLink::Make(const std::string& path, const std::string& target, std::string* error) {
  struct stat st {};
  // lstat looks at the link itself, so a dangling one is found and replaced too.
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      *error = path + " exists and is not a symbolic link";
      return false;
    }
    ::unlink(path.c_str());
  }
  if (::symlink(target.c_str(), path.c_str()) != 0) {
    *error = "cannot create link " + path + ": " + ::strerror(errno);
    return false;
  }
  path_ = path;
  target_ = target;
  return true;
}

DeviceLink::~DeviceLink() {
  if (path_.empty()) return;
  char buf[512];
  // readlink adds no closing zero; the length bounds the string.
  const ssize_t n = ::readlink(path_.c_str(), buf, sizeof buf - 1);
  if (n >= 0 && std::string(buf, static_cast<std::size_t>(n)) == target_) ::unlink(path_.c_str());
}

}  // namespace kq::sim
