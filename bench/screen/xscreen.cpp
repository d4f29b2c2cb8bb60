/*
 * Drives and observes an X display over xcb connections of its own. XScreen works by blocking
 * requests: it lists the root's viewable children, reads titles, geometry and pixels, and fakes
 * pointer input through XTest. DrawCounter instead listens: its constructor subscribes to damage
 * on the root window and starts a thread, Loop() sorts the events into frames, and Frames() reads
 * the counts from the caller's thread under a shared mutex.
 */
#include "xscreen.h"

#include <poll.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "benchstats.h"

namespace kq::bench {
namespace {

// Replies are malloc'd by xcb.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> Take(T* reply) {
  return Reply<T>(reply, &std::free);
}

}  // namespace

// xcb_connect returns a connection object even on failure, so the destructor can disconnect it
// either way. After a failure root_ stays 0, which is what ok() tests.
XScreen::XScreen(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
  if (xcb_connection_has_error(c_) != 0) return;
  const xcb_setup_t* setup = xcb_get_setup(c_);
  root_ = xcb_setup_roots_iterator(setup).data->root;
}

XScreen::~XScreen() { xcb_disconnect(c_); }

std::vector<uint8_t> XScreen::Grab(const ScreenRect& r) {
  const auto cookie = xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(r.x),
                                    int16_t(r.y), uint16_t(r.w), uint16_t(r.h), ~0u);
  const auto reply = Take(xcb_get_image_reply(c_, cookie, nullptr));
  if (!reply) return {};
  const uint8_t* data = xcb_get_image_data(reply.get());
  return {data, data + xcb_get_image_data_length(reply.get())};
}

std::string XScreen::Title(uint32_t window) {
  // The length is in 4-byte units, so at most 1024 bytes of a title come back, and FindWindow
  // compares only those.
  const auto cookie =
      xcb_get_property(c_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
  const auto reply = Take(xcb_get_property_reply(c_, cookie, nullptr));
  if (!reply) return {};
  const char* text = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return {text, text + xcb_get_property_value_length(reply.get())};
}

std::vector<uint32_t> XScreen::MappedTopLevels() {
  std::vector<uint32_t> mapped;
  const auto tree = Take(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr));
  if (!tree) return mapped;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    const auto attributes = Take(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, children[i]), nullptr));
    // A window can vanish between the tree query and this one; its reply is then null and it is
    // skipped.
    if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
      mapped.push_back(children[i]);
  }
  return mapped;
}

std::optional<ScreenRect> XScreen::FindWindow(std::string_view title) {
  for (const uint32_t w : MappedTopLevels()) {
    if (Title(w) != title) continue;
    // A top-level window's parent is the root, so its x and y are already screen coordinates.
    const auto g = Take(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr));
    if (g) return ScreenRect{g->x, g->y, g->width, g->height};
  }
  return std::nullopt;
}

std::vector<std::string> XScreen::WindowTitles() {
  std::vector<std::string> titles;
  for (const uint32_t w : MappedTopLevels()) titles.push_back(Title(w));
  return titles;
}

void XScreen::MoveTo(int x, int y) {
  // Detail 0 makes the motion absolute. The flush sends it without waiting for the server.
  xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(x), int16_t(y), 0);
  xcb_flush(c_);
}

void XScreen::Click(int x, int y) {
  xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(x), int16_t(y), 0);
  // Button events carry no position and act where the pointer is, so the motion has to go first.
  xcb_test_fake_input(c_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  // A round trip: the server has taken the three requests when its answer is back.
  free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

bool XScreen::ClickBox(const ScreenRect& box) {
  const std::vector<uint8_t> before = Grab(box);
  // A box at (100, 200) sized 80x20 is clicked at (107, 210).
  Click(box.x + 7, box.y + box.h / 2);
  return WaitFor([&] { return Grab(box) != before; }, std::chrono::seconds(3));
}

// The mutex m guards frames, touched, lastMs and any, which Loop() writes and Frames() reads. Slot
// 0 stands for the whole screen and slot i + 1 for areas_[i].
struct DrawCounterState {
  mutable std::mutex m;
  std::vector<uint64_t> frames;
  std::vector<bool> touched;  // by the frame being gathered
  uint32_t lastMs = 0;
  bool any = false;
  std::atomic<bool> stop = false;
  std::thread thread;
};

namespace {

constexpr uint32_t kFrameGapMs = 3;  // requests closer than this belong to one frame

// Rectangles that only share an edge do not overlap: with a.x = 0 and a.w = 10, a b.x of 10 fails
// the test.
bool Overlaps(const ScreenRect& a, const xcb_rectangle_t& b) {
  return a.x < b.x + b.width && b.x < a.x + a.w && a.y < b.y + b.height && b.y < a.y + a.h;
}

}  // namespace

DrawCounter::DrawCounter(const std::string& display, std::vector<ScreenRect> areas)
    : c_(xcb_connect(display.c_str(), nullptr)),
      areas_(std::move(areas)),
      state_(std::make_unique<DrawCounterState>()) {
  state_->frames.assign(areas_.size() + 1, 0);
  state_->touched.assign(areas_.size() + 1, false);
  if (xcb_connection_has_error(c_) != 0) return;
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_damage_id);
  if (ext == nullptr || !ext->present) return;
  firstEvent_ = ext->first_event;
  free(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  damage_ = xcb_generate_id(c_);
  // At the raw level each damaged rectangle is reported as it happens, with no need to subtract
  // damage to get further events.
  xcb_damage_create(c_, damage_, root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
  xcb_flush(c_);
  ok_ = true;
  // Started last, since Loop() reads firstEvent_, areas_ and the connection without a lock.
  state_->thread = std::thread([this] { Loop(); });
}

DrawCounter::~DrawCounter() {
  if (state_->thread.joinable()) {
    state_->stop = true;
    // The join comes before the disconnect because Loop() still uses c_; it may take one poll
    // timeout, about 50 ms.
    state_->thread.join();
    xcb_damage_destroy(c_, damage_);
    xcb_flush(c_);
  }
  xcb_disconnect(c_);
}

std::vector<uint64_t> DrawCounter::Frames() const {
  std::lock_guard lock(state_->m);
  std::vector<uint64_t> frames = state_->frames;
  if (state_->any) {  // the frame being gathered counts too
    for (size_t i = 0; i < frames.size(); ++i) frames[i] += state_->touched[i] ? 1 : 0;
  }
  return frames;
}

void DrawCounter::Loop() {
  DrawCounterState& s = *state_;
  while (!s.stop) {
    xcb_generic_event_t* e = xcb_poll_for_event(c_);
    if (e == nullptr) {
      if (xcb_connection_has_error(c_) != 0) return;
      pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
      poll(&p, 1, 50);  // and a look at `stop` at least this often
      continue;
    }
    // The mask drops the top bit, which marks events sent by another client.
    if ((e->response_type & 0x7f) == firstEvent_ + XCB_DAMAGE_NOTIFY) {
      const auto* d = reinterpret_cast<const xcb_damage_notify_event_t*>(e);
      std::lock_guard lock(s.m);
      // The gap is measured from the previous event, not the frame's first. Events at 100, 102,
      // 104 and 110 ms make two frames: the one at 110 closes the first, and Frames() adds the
      // second while it is still open. Unsigned subtraction keeps the gap right when the server's
      // millisecond clock wraps.
      if (s.any && d->timestamp - s.lastMs > kFrameGapMs) {
        for (size_t i = 0; i < s.frames.size(); ++i) {
          s.frames[i] += s.touched[i] ? 1 : 0;
          s.touched[i] = false;
        }
      }
      s.any = true;
      s.lastMs = d->timestamp;
      s.touched[0] = true;
      // The damaged area is relative to its drawable, so the drawable's origin is added to compare
      // it with areas_.
      const xcb_rectangle_t r{int16_t(d->geometry.x + d->area.x),
                              int16_t(d->geometry.y + d->area.y), d->area.width, d->area.height};
      for (size_t i = 0; i < areas_.size(); ++i)
        if (Overlaps(areas_[i], r)) s.touched[i + 1] = true;
    }
    free(e);
  }
}

}  // namespace kq::bench
