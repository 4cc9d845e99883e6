#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "links/link_shape.h"

namespace quorvane {

// The list a link names, read from its "list" parameter.
struct PlaylistLink {
  std::string list_id;
  std::string engine_link;  // the list's own page: what the engine lists
};

// True for the lists that never end: a mix or radio list ("RD...").
bool is_mix_id(std::string_view list_id);

// The list `shape` names: a playlist page, or a video with a list beside it.
// Throws FailureError(sentences::MIX) for a mix, and
// FailureError(sentences::NOT_A_PLAYLIST) when it names no list (a video
// alone, a channel, a feed, a search). Pure.
PlaylistLink playlist_link(const LinkShape& shape);

// The list offered beside the one video `shape` names, as a second choice;
// nothing for a mix or a link without one. Pure.
std::optional<PlaylistLink> list_beside_video(const LinkShape& shape);

}  // namespace quorvane
