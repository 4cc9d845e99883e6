#pragma once
#include <string>
#include <vector>

#include "api/playlist_request_json.h"
#include "downloads/download_request.h"
#include "history/history_store.h"
#include "lookup/playlist_card.h"

namespace quorvane {

// One video of the list not asked for, and why.
struct SkippedVideo {
  std::string id;
  std::string reason;
};

// The downloads a request to save the list's videos asks for, in the list's
// order, and the videos left out: those chosen that the list cannot save
// (marked unavailable, or with no watch link), those the history already has
// in this mode and quality (unless asked again), then chosen ids the list
// does not hold. Pure.
struct PlaylistPlan {
  std::vector<DownloadRequest> downloads;
  std::vector<SkippedVideo> skipped;
};
PlaylistPlan plan_playlist(const PlaylistCard& card, const PlaylistDownloadRequest& request,
                           const std::vector<HistoryItem>& history);

}  // namespace quorvane
