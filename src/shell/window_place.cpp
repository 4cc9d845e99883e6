#include "shell/window_place.h"

#include <algorithm>

#include "common/json_text.h"

namespace quorvane {
namespace {

// Beyond any screen: a saved place outside these is not ours.
constexpr int MAX_COORDINATE = 100000;

// `value` within [low, high], `low` winning when the range is empty.
int clamp_low_first(int value, int low, int high) { return std::max(low, std::min(value, high)); }

}  // namespace

WindowPlacement place_window(const WindowSizes& sizes, const ScreenArea& work, int frame_width, int frame_height,
                             const std::optional<WindowPlace>& saved) {
  const int room_width = std::max(1, work.width - frame_width);
  const int room_height = std::max(1, work.height - frame_height);
  WindowPlacement placement;
  placement.min_width = std::min(sizes.min_width, room_width);
  placement.min_height = std::min(sizes.min_height, room_height);
  WindowPlace& place = placement.place;
  place.width = std::clamp(saved ? saved->width : sizes.width, placement.min_width, room_width);
  place.height = std::clamp(saved ? saved->height : sizes.height, placement.min_height, room_height);
  const int outer_width = place.width + frame_width;
  const int outer_height = place.height + frame_height;
  if (saved) {
    // A screen taken away or made smaller since: back within what is there.
    place.x = clamp_low_first(saved->x, work.x, work.x + work.width - outer_width);
    place.y = clamp_low_first(saved->y, work.y, work.y + work.height - outer_height);
  } else {
    place.x = work.x + std::max(0, (work.width - outer_width) / 2);
    place.y = work.y + std::max(0, (work.height - outer_height) / 2);
  }
  return placement;
}

std::string window_place_text(const WindowPlace& place) {
  Json value;
  value["x"] = place.x;
  value["y"] = place.y;
  value["width"] = place.width;
  value["height"] = place.height;
  return to_json_text(value);
}

std::optional<WindowPlace> parse_window_place(std::string_view text) {
  const Json value = parse_json_strict(text);
  if (!value.is_object() || value.size() != 4) return std::nullopt;
  int numbers[4] = {};
  const char* names[4] = {"x", "y", "width", "height"};
  for (int i = 0; i < 4; ++i) {
    const auto found = value.find(names[i]);
    if (found == value.end() || !found->is_number_integer()) return std::nullopt;
    const long long number = found->get<long long>();
    const long long low = i < 2 ? -MAX_COORDINATE : 1;
    if (number < low || number > MAX_COORDINATE) return std::nullopt;
    numbers[i] = static_cast<int>(number);
  }
  return WindowPlace{numbers[0], numbers[1], numbers[2], numbers[3]};
}

}  // namespace quorvane
