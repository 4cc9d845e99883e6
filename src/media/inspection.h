#pragma once
#include <string>
#include <string_view>

#include "common/json_text.h"

namespace quorvane {

class Engine;
class LookupRecords;

// The video's card for the front-end: asks `engine` for the info record of
// `url` (a link that validate_youtube_url returned) and builds the result.
// Throws ValidationError for a playlist or channel (by the link's shape or
// the record), a live stream or one not yet begun; other engine failures
// pass on unchanged. The same video looked up again soon is answered from
// `records`, which keep each card and record built here.
Json inspect_video(const std::string& url, Engine& engine, LookupRecords& records);

// The result built from an info record already looked up: the refusals, then
// id, title, channel, durationText, viewCount, thumbnail, webpageUrl,
// videoQualities and audioQualities. Pure.
Json build_inspection(const Json& info, const std::string& url);

// "1:01:01", "9:59", "0:00"; "" for a value that is no whole number.
std::string format_duration(const Json& seconds);

}  // namespace quorvane
