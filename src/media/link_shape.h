#pragma once
#include <string>
#include <string_view>

namespace quorvane {

// What a link to the video service names, read from its shape alone.
struct LinkShape {
  std::string video_id;     // the 11-character id of the one video it names; "" when none
  bool names_list = false;  // a playlist or a channel, not one video
};

// The shape of `link`, one that validate_youtube_url returned. Pure.
LinkShape link_shape(std::string_view link);

// Throws FailureError(sentences::PLAYLIST) when `link` (validated) is shaped
// as a playlist's or a channel's: refused before the engine is asked.
void refuse_list_links(std::string_view link);

}  // namespace quorvane
