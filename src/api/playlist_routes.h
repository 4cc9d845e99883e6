#pragma once
#include "api/exchange.h"
#include "api/services.h"

namespace quorvane {

// POST /api/playlist {"url"}: the list's card from one flat look-up, or a
// recent one.
Response playlist_route(const Request& request, Services& services);

// POST /api/playlist/download {"url", "mode", "quality", "ids"?, "again"?,
// "folder"?}: one job per video, in the list's order, as many as the queue
// takes; 202 {"jobIds", "skipped", "notQueued"}.
Response playlist_download_route(const Request& request, Services& services);

}  // namespace quorvane
