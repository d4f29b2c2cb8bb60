// The benchmark's own connection to the X server: it reads the screen's pixels, finds the
// window by its title and clicks, as a user's eyes and mouse would, without asking the
// program anything.
#ifndef KQ_BENCH_SCREEN_XSCREEN_H
#define KQ_BENCH_SCREEN_XSCREEN_H

#include <cstdint>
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
  // Moves the pointer to (x, y) and clicks the left button there (XTest); returns once the
  // server has the requests.
  void Click(int x, int y);

 private:
  std::string Title(uint32_t window);

  xcb_connection_t* c_ = nullptr;
  uint32_t root_ = 0;
};

}  // namespace kq::bench

#endif  // KQ_BENCH_SCREEN_XSCREEN_H
