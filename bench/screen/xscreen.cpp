/*
 * Reads and drives an X display over one xcb connection, with the root window taken at
 * construction as the base for pixels and coordinates. Queries block until their reply is in. A
 * null reply becomes an empty result, or in the window search a skipped window, so callers check
 * ok() once and then the results.
 */
#include "xscreen.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>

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

XScreen::XScreen(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
  // xcb_connect returns a connection object even on failure, so the destructor can disconnect it
  // either way; root_ stays 0 and ok() is false.
  if (xcb_connection_has_error(c_) != 0) return;
  const xcb_setup_t* setup = xcb_get_setup(c_);
  root_ = xcb_setup_roots_iterator(setup).data->root;
}

XScreen::~XScreen() { xcb_disconnect(c_); }

std::vector<uint8_t> XScreen::Grab(const ScreenRect& r) {
  // The all-ones plane mask asks for every bit of each pixel. A rectangle reaching outside the
  // screen makes the server answer with an error, hence no reply.
  const auto cookie = xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(r.x),
                                    int16_t(r.y), uint16_t(r.w), uint16_t(r.h), ~0u);
  const auto reply = Take(xcb_get_image_reply(c_, cookie, nullptr));
  if (!reply) return {};
  const uint8_t* data = xcb_get_image_data(reply.get());
  return {data, data + xcb_get_image_data_length(reply.get())};
}

std::string XScreen::Title(uint32_t window) {
  // The length counts 32-bit units, so at most 1024 bytes of title come back.
  const auto cookie =
      xcb_get_property(c_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
  const auto reply = Take(xcb_get_property_reply(c_, cookie, nullptr));
  if (!reply) return {};
  const char* text = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return {text, text + xcb_get_property_value_length(reply.get())};
}

std::optional<ScreenRect> XScreen::FindWindow(std::string_view title) {
  const auto tree = Take(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr));
  if (!tree) return std::nullopt;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    const xcb_window_t w = children[i];
    const auto attributes =
        Take(xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr));
    // A window can vanish between the tree query and this one, leaving no attributes. The title
    // costs another round trip, so it is fetched only for viewable windows.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || Title(w) != title)
      continue;
    const auto g = Take(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr));
    // Geometry is relative to the parent, here the root, so x and y are already screen
    // coordinates.
    if (g) return ScreenRect{g->x, g->y, g->width, g->height};
  }
  return std::nullopt;
}

void XScreen::Click(int x, int y) {
  // Detail 0 makes the motion absolute. It must precede the button events, which carry no
  // position.
  xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(x), int16_t(y), 0);
  xcb_test_fake_input(c_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  // A round trip: the server has taken the three requests when its answer is back.
  free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

}  // namespace kq::bench
