#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// A desktop window's place on screen: the top-left corner of its frame
// (title bar included) and the size of its content, in the screen's points.
struct WindowPlace {
  int x = 0, y = 0;
  int width = 0, height = 0;
  bool operator==(const WindowPlace&) const = default;
};

// A rectangle of the screen: the work area, without panels, menu bar and Dock.
struct ScreenArea {
  int x = 0, y = 0;
  int width = 0, height = 0;
};

// The sizes the window is built with.
struct WindowSizes {
  int width = 0, height = 0;          // wanted at opening
  int min_width = 0, min_height = 0;  // the smallest the user can make it
};

struct WindowPlacement {
  WindowPlace place;
  int min_width = 0, min_height = 0;  // lowered where the work area is smaller
};

// Where the window opens on `work`, whose frame adds `frame_width` and
// `frame_height` to the content: the last place it had (`saved`), pulled
// back within the work area and shrunk to fit it, or else the wanted size,
// shrunk to fit, centred. Nothing is made smaller than the minimum unless
// the work area itself is, and then the minimum comes down with it.
WindowPlacement place_window(const WindowSizes& sizes, const ScreenArea& work, int frame_width, int frame_height,
                             const std::optional<WindowPlace>& saved);

// The form a place is kept in between runs: one line of JSON,
// {"x": 10, "y": 20, "width": 1200, "height": 800}.
std::string window_place_text(const WindowPlace& place);

// Reads that form; nothing for anything else, or for sizes no screen has.
std::optional<WindowPlace> parse_window_place(std::string_view text);

}  // namespace quorvane
