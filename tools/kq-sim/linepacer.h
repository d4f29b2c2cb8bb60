// The serial line kq-sim's output goes out on, 8N1: BAUD/10 bytes per second. Time is
// credited as it passes, up to 20 ms of the line (a burst the reader may get at once); a
// baud of 0 is a line without limit. Pure: the caller gives the time.
#ifndef KQ_SIM_LINEPACER_H
#define KQ_SIM_LINEPACER_H

#include <cstddef>

namespace kq::sim {

class LinePacer {
 public:
  // A line of baud baud (0: no limit), full at time now (seconds).
  explicit LinePacer(long baud = 0, double now = 0.0);

  bool limited() const { return bytesPerSecond_ > 0; }
  double bytesPerSecond() const { return bytesPerSecond_; }

  // Credits the line time that passed since the last call.
  void Refill(double now);
  // How many of queued bytes the line takes now.
  std::size_t Allowance(std::size_t queued) const;
  // True while the line takes fewer than a millisecond of it and fewer than are queued: a
  // paced line hands its bytes over once per millisecond, as a USB serial adapter does with
  // its frames, rather than a few bytes at a time.
  bool MustWait(std::size_t queued) const;
  // Takes n written bytes off the credit.
  void Spend(std::size_t n);

  // What a module's UART buffer holds of a limited line: 50 ms of it, at least 512 bytes.
  // Output that does not fit is dropped rather than arriving ever later.
  std::size_t BufferBytes() const;
  // How much the flat-out mode keeps queued so the line never runs dry: a burst, at least
  // 1 KiB.
  std::size_t FlatOutBacklog() const;

 private:
  double bytesPerSecond_;
  double creditCap_;   // bytes
  double writeChunk_;  // bytes of one millisecond
  double credit_;      // bytes the line takes now
  double lastRefill_;
};

}  // namespace kq::sim

#endif  // KQ_SIM_LINEPACER_H
