#pragma once
#include "common/json_text.h"
#include "lookup/video_card.h"

namespace quorvane {

// The card as POST /api/inspect answers it: id, title, channel, durationText,
// viewCount, thumbnail, webpageUrl, videoQualities, audioQualities, url; each
// quality as value, label, detail, size (null when unknown) and
// playsEverywhere (false for a picture QuickTime cannot play).
Json to_json(const VideoCard& card);

// The card back from that form; members that are absent or of another type
// read as empty. Pure.
VideoCard video_card_from_json(const Json& value);

}  // namespace quorvane
