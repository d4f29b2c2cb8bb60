// The benchmark's own connection to the X server: it reads the screen's pixels, finds the
// window by its title and clicks, as a user's eyes and mouse would, without asking the
// program anything.
#ifndef KQ_BENCH_SCREEN_XSCREEN_H
#define KQ_BENCH_SCREEN_XSCREEN_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct xcb_connection_t;

namespace kq::bench {

struct ScreenRect {
  int x = 0, y = 0, w = 0, h = 0;
};

class XScreen {
 public:
  explicit XScreen(const std::string& display);
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;
  ~XScreen();

  bool ok() const { return root_ != 0; }

  // The pixels of r as the server holds them now (32 bits a pixel, B G R x), one round trip.
  // Empty when the server refused.
  std::vector<uint8_t> Grab(const ScreenRect& r);
  // Where the mapped top-level window of this title is on the screen, if there is one.
  std::optional<ScreenRect> FindWindow(std::string_view title);
  // The titles of the mapped top-level windows (a message box shows up here).
  std::vector<std::string> WindowTitles();
  // Moves the pointer to (x, y) and clicks the left button there (XTest); returns once the
  // server has the requests.
  void Click(int x, int y);
  // Moves the pointer to (x, y) (XTest).
  void MoveTo(int x, int y);
  // Clicks a check box's indicator (at its left end) and waits up to 3 s for the box's
  // pixels to change; false if they did not.
  bool ClickBox(const ScreenRect& box);

 private:
  std::string Title(uint32_t window);
  std::vector<uint32_t> MappedTopLevels();

  xcb_connection_t* c_ = nullptr;
  uint32_t root_ = 0;
};

// What the X server redraws, as its DAMAGE extension tells it: every drawing request on the
// screen is an event, and the requests of one frame come within a few milliseconds. Counts
// on a thread and a connection of its own while it lives.
class DrawCounter {
 public:
  // Counts the frames that touch each of `areas` (screen coordinates) besides the whole.
  DrawCounter(const std::string& display, std::vector<ScreenRect> areas);
  DrawCounter(const DrawCounter&) = delete;
  DrawCounter& operator=(const DrawCounter&) = delete;
  ~DrawCounter();

  bool ok() const { return ok_; }
  // Frames drawn so far: [0] anywhere on the screen, [1 + i] touching areas[i].
  std::vector<uint64_t> Frames() const;

 private:
  void Loop();

  xcb_connection_t* c_ = nullptr;
  std::vector<ScreenRect> areas_;
  bool ok_ = false;
  uint8_t firstEvent_ = 0;
  uint32_t damage_ = 0;
  std::unique_ptr<struct DrawCounterState> state_;
};

}  // namespace kq::bench

#endif  // KQ_BENCH_SCREEN_XSCREEN_H
