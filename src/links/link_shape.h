#pragma once
#include <string>
#include <string_view>

namespace quorvane {

// What a link to the video service names, read from its shape alone as the
// engine reads it.
struct LinkShape {
  std::string video_id;         // the 11-character id of the one video it names; "" when none
  bool names_list = false;      // many videos rather than one: a playlist, a channel, a feed,
                                // a search, a tag's or a browse page
  bool names_nothing = false;   // a page of the service under which the engine finds no video
                                // ("/watch/ID", a shared link naming no page)
  std::string engine_link;      // what the engine is handed: the watch link of video_id when
                                // known, else the page a shared link names, else the link
  std::string list_id;          // the "list" parameter beside or instead of a video; "" when none
};

// The shape of `link`, one that validate_youtube_url returned. Pure.
LinkShape link_shape(std::string_view link);

// Throws FailureError(sentences::PLAYLIST) when `shape` names many videos,
// which the engine would fetch all of, and FailureError(sentences::PASTE_A_LINK)
// when it names none: both refused before the engine is asked.
void refuse_unless_video(const LinkShape& shape);

}  // namespace quorvane
