#pragma once
#include <string>

namespace quorvane {

// Where a download stands in the list it was asked for with.
struct PlaylistPlace {
  std::string id;
  std::string title;
  int index = 0;  // 1 for the list's first video

  bool operator==(const PlaylistPlace&) const = default;
};

}  // namespace quorvane
