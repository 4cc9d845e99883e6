#pragma once
#include <string>
#include <string_view>

#include "common/json_text.h"
#include "links/link_shape.h"
#include "lookup/video_card.h"

namespace quorvane {

class Engine;
class LookupRecords;
class LookupTurns;

// The video's card: asks `engine` for the info record of `url` (a link that
// validate_youtube_url returned, of shape `shape`, handed to the engine as
// the shape's engine link) and builds the card, which `records` keep with
// the record. The engine runs when `turns` give it a turn, and not at all
// when the same video is being looked up already: that look-up's answer is
// this one's. Throws FailureError for a playlist or channel (by the link's
// shape or the record), a link that names no video, a live stream or one not
// yet begun, or no turn in time; the engine's failures pass on unchanged.
VideoCard inspect_video(const std::string& url, const LinkShape& shape, Engine& engine, LookupRecords& records,
                        LookupTurns& turns);

// The card built from an info record already looked up: the refusals, then
// the facts and the qualities on offer. Pure.
VideoCard build_inspection(const Json& info, const std::string& url);

// "1:01:01", "9:59", "0:00"; "" for a value that is no whole number.
std::string format_duration(const Json& seconds);

}  // namespace quorvane
