// The simulator's end of a pseudo-terminal (Linux). The simulator holds only the master;
// the slave (the device path it prints) is for the host program. Whether a reader has the
// slave open is seen from the master: with no slave open the master reports a hang-up. That is
// seen only after the fact: a write can land after the reader has closed.
#ifndef KQ_SIM_PTYPORT_H
#define KQ_SIM_PTYPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace kq::sim {

class PtyPort {
 public:
  PtyPort() = default;
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;
  ~PtyPort();

  // Creates the pair, non-blocking master, slave in raw mode. False with *error set on failure.
  bool Open(std::string* error);

  const std::string& slavePath() const { return slavePath_; }
  int masterFd() const { return master_; }

  // True while some process has the slave open.
  bool PeerConnected() const;

  // Throws away what was written for a reader that has gone (the slave's input queue), so
  // the next reader does not get stale bytes; returns how many bytes that was, so they are
  // not counted as delivered.
  std::size_t DiscardStale() const;

  // Non-blocking read and write on the master: the byte count, 0 when nothing can be done now
  // (EAGAIN), -1 when the peer is gone (EIO) or on another error.
  long Read(uint8_t* buf, std::size_t n) const;
  long Write(const uint8_t* buf, std::size_t n) const;

 private:
  int master_ = -1;
  std::string slavePath_;
};

}  // namespace kq::sim

#endif  // KQ_SIM_PTYPORT_H
