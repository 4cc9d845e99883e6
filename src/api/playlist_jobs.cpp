#include "api/playlist_jobs.h"

#include <algorithm>
#include <set>

#include "common/sentences.h"
#include "downloads/playlist_names.h"
#include "links/link_shape.h"

namespace quorvane {
namespace {

// The videos the history has saved in `mode` at `quality`: by the link each
// entry keeps, else by the "[id]" its file's name carries.
std::set<std::string> saved_videos(const std::vector<HistoryItem>& history, MediaMode mode, long long quality) {
  std::set<std::string> ids;
  for (const HistoryItem& item : history) {
    const auto* entry = std::get_if<HistoryEntry>(&item);
    if (entry == nullptr || entry->mode != mode || entry->quality != quality) continue;
    if (entry->url) {
      if (std::string id = link_shape(*entry->url).video_id; !id.empty()) ids.insert(std::move(id));
    }
    const std::size_t open = entry->filename.rfind('['), close = entry->filename.rfind(']');
    if (open != std::string::npos && close != std::string::npos && close > open) {
      ids.insert(entry->filename.substr(open + 1, close - open - 1));
    }
  }
  return ids;
}

}  // namespace

PlaylistPlan plan_playlist(const PlaylistCard& card, const PlaylistDownloadRequest& request,
                           const std::vector<HistoryItem>& history) {
  const std::set<std::string> saved = request.again ? std::set<std::string>() : saved_videos(history, request.mode, request.quality);
  std::set<std::string> chosen;
  if (request.ids) chosen.insert(request.ids->begin(), request.ids->end());
  const std::string folder = request.folder ? playlist_folder_name(card.title) : std::string();
  PlaylistPlan plan;
  std::set<std::string> listed, planned;
  for (std::size_t at = 0; at < card.entries.size(); ++at) {
    const PlaylistEntry& entry = card.entries[at];
    listed.insert(entry.id);
    if (request.ids && !chosen.contains(entry.id)) continue;
    const LinkShape shape = link_shape(entry.url);
    if (entry.unavailable || shape.video_id.empty() || shape.video_id != entry.id) {
      plan.skipped.push_back({entry.id, entry.unavailable.value_or(std::string(sentences::ENTRY_UNAVAILABLE))});
      continue;
    }
    if (saved.contains(entry.id)) {
      plan.skipped.push_back({entry.id, std::string(sentences::ENTRY_ALREADY_SAVED)});
      continue;
    }
    if (!planned.insert(entry.id).second) continue;  // a list may hold a video twice: one job
    const int index = static_cast<int>(at) + 1;
    DownloadRequest download{
        .link = entry.url,
        .video_id = entry.id,
        .mode = request.mode,
        .quality = request.quality,
        .metadata = {.id = metadata_text(entry.id),
                     .title = metadata_text(entry.title),
                     .channel = metadata_text(entry.channel.empty() ? card.channel : entry.channel),
                     .thumbnail = metadata_text(entry.thumbnail)},
        .playlist = PlaylistPlace{.id = card.id, .title = metadata_text(card.title), .index = index},
        .folder_name = folder,
        .name_prefix = request.folder ? index_prefix(index, card.count) : std::string(),
    };
    plan.downloads.push_back(std::move(download));
  }
  if (request.ids) {
    for (const std::string& id : *request.ids) {
      if (!listed.contains(id)) plan.skipped.push_back({id, std::string(sentences::ENTRY_NOT_IN_LIST)});
    }
  }
  return plan;
}

}  // namespace quorvane
