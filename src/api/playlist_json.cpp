#include "api/playlist_json.h"

namespace quorvane {

Json to_json(const PlaylistCard& card) {
  Json entries = Json::array();
  for (const PlaylistEntry& entry : card.entries) {
    Json out{{"id", entry.id},
             {"title", entry.title},
             {"durationText", entry.duration_text},
             {"thumbnail", entry.thumbnail},
             {"url", entry.url}};
    if (entry.unavailable) {
      out["available"] = false;
      out["reason"] = *entry.unavailable;
    }
    entries.push_back(std::move(out));
  }
  return Json{{"id", card.id},       {"title", card.title}, {"channel", card.channel},
              {"count", card.count}, {"url", card.url},     {"entries", std::move(entries)}};
}

}  // namespace quorvane
