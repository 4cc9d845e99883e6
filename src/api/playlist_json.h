#pragma once
#include "common/json_text.h"
#include "lookup/playlist_card.h"

namespace quorvane {

// The list's card as POST /api/playlist answers it: id, title, channel,
// count, url, entries; each entry as id, title, durationText, thumbnail, url,
// then "available": false and "reason" only when it cannot be saved.
Json to_json(const PlaylistCard& card);

}  // namespace quorvane
