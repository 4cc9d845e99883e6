#pragma once
#include <optional>

#include "downloads/download_request.h"

namespace quorvane {

struct Services;

// What the server itself knows of the video `request` asks for, to title and
// save the download with: the job of the same download that it replaces (one
// that failed or was cancelled), else the history's entry of that link, mode
// and quality, else the card kept from its look-up; nothing when none has a
// title. The caller's own metadata counts only then.
std::optional<DownloadMetadata> known_facts(const DownloadRequest& request, const Services& services);

}  // namespace quorvane
