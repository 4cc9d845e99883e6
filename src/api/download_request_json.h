#pragma once
#include "common/json_text.h"
#include "downloads/download_request.h"

namespace quorvane {

// Reads a download request's body once, checking url, mode, quality and
// metadata in that order; a link to a playlist or channel, or to no video,
// is refused with the link. The metadata is the body's, for callers the
// server knows nothing for. Throws FailureError with the first refusal. Pure.
DownloadRequest parse_download_request(const Json& body);

// The body's "mode" and "quality", checked in that order: a mode by name,
// then a whole number the mode offers. Throws FailureError with the first
// refusal. Pure.
struct MediaChoice {
  MediaMode mode = MediaMode::Video;
  long long quality = 0;
};
MediaChoice parse_media_choice(const Json& body);

// The four metadata texts from the request's "metadata" object, each cut to
// 500 code points; empty texts when it is not an object.
DownloadMetadata clean_metadata(const Json& metadata);

}  // namespace quorvane
