#pragma once
#include "common/json_text.h"
#include "downloads/download_request.h"

namespace quorvane {

// Reads a download request's body once, checking url, mode, quality and
// metadata in that order; a link to a playlist or channel, or to no video,
// is refused with the link. The metadata is the body's, for callers the
// server knows nothing for. Throws FailureError with the first refusal. Pure.
DownloadRequest parse_download_request(const Json& body);

// The four metadata texts from the request's "metadata" object, each cut to
// 500 code points; empty texts when it is not an object.
DownloadMetadata clean_metadata(const Json& metadata);

}  // namespace quorvane
