#pragma once
#include <string>
#include <string_view>

namespace quorvane {

// What a link to the video service names, read from its shape alone as the
// engine reads it.
struct LinkShape {
  std::string video_id;     // the 11-character id of the one video it names; "" when none
  bool names_list = false;  // many videos rather than one: a playlist, a channel, a feed,
                            // a search, a tag's or a browse page
};

// The shape of `link`, one that validate_youtube_url returned. Pure.
LinkShape link_shape(std::string_view link);

// Throws FailureError(sentences::PLAYLIST) when `link` (validated) names
// many videos: refused before the engine is asked, which would fetch them all.
void refuse_list_links(std::string_view link);

}  // namespace quorvane
