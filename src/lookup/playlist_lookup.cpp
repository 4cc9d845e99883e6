#include "lookup/playlist_lookup.h"

#include <algorithm>
#include <optional>

#include "common/failure.h"
#include "common/json_values.h"
#include "common/sentences.h"
#include "engine/engine.h"
#include "links/link_shape.h"
#include "lookup/inspection.h"
#include "lookup/lookup_turns.h"
#include "lookup/playlist_cards.h"

namespace quorvane {
namespace {

std::string text_or(const Json& record, const char* field, std::string_view fallback) {
  return counts_as_missing(record, field) ? std::string(fallback) : text_of(record[field]);
}

bool is_video_id(std::string_view text) {
  return text.size() == 11 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
         });
}

// The largest of the entry's thumbnails (the first of equal ones), else its "thumbnail".
std::string entry_thumbnail(const Json& entry) {
  const auto thumbnails = entry.find("thumbnails");
  const Json* best = nullptr;
  double best_area = -1;
  if (thumbnails != entry.end() && thumbnails->is_array()) {
    for (const Json& thumbnail : *thumbnails) {
      if (!thumbnail.is_object() || !thumbnail.contains("url") || !thumbnail["url"].is_string()) continue;
      const auto side = [&](const char* field) {
        return thumbnail.contains(field) && thumbnail[field].is_number() ? thumbnail[field].get<double>() : 0.0;
      };
      if (side("width") * side("height") > best_area) {
        best = &thumbnail;
        best_area = side("width") * side("height");
      }
    }
  }
  return best != nullptr ? (*best)["url"].get<std::string>() : text_or(entry, "thumbnail", "");
}

// Why the list's entry cannot be saved, as the list marks it: by its
// availability, or by the title the service shows in its place.
std::optional<std::string> unavailable_reason(const Json& entry, const std::string& title) {
  const std::string availability = text_or(entry, "availability", "");
  if (availability == "private" || title == "[Private video]") return std::string(sentences::ENTRY_PRIVATE);
  if (title == "[Deleted video]") return std::string(sentences::ENTRY_DELETED);
  if (availability == "subscriber_only") return std::string(sentences::ENTRY_MEMBERS_ONLY);
  if (availability == "premium_only") return std::string(sentences::ENTRY_PREMIUM_ONLY);
  if (availability == "needs_auth") return std::string(sentences::ENTRY_NEEDS_SIGN_IN);
  if (title == "[Unavailable video]") return std::string(sentences::ENTRY_UNAVAILABLE);
  return std::nullopt;
}

PlaylistEntry entry_of(const Json& entry) {
  PlaylistEntry built;
  built.id = text_or(entry, "id", "");
  // A list of embedded players names each video by its link alone.
  if (built.id.empty()) built.id = link_shape(text_or(entry, "url", "")).video_id;
  built.title = text_or(entry, "title", sentences::UNTITLED_VIDEO);
  built.duration_text = counts_as_missing(entry, "duration") ? "" : format_duration(entry["duration"]);
  built.thumbnail = entry_thumbnail(entry);
  built.channel = text_or(entry, "channel", text_or(entry, "uploader", ""));
  if (is_video_id(built.id)) {
    built.url = "https://www.youtube.com/watch?v=" + built.id;
  } else if (const std::string given = text_or(entry, "url", "");
             given.starts_with("https://") || given.starts_with("http://")) {
    built.url = given;
  }
  built.unavailable = unavailable_reason(entry, built.title);
  if (!built.unavailable && built.id.empty()) built.unavailable = std::string(sentences::ENTRY_UNAVAILABLE);
  return built;
}

}  // namespace

PlaylistCard build_playlist_card(const Json& info, const std::string& url) {
  if (!info.is_object() || !info.contains("_type") || info["_type"] != "playlist") {
    throw FailureError(sentences::NOT_A_PLAYLIST);
  }
  PlaylistCard card;
  card.id = text_or(info, "id", "");
  if (is_mix_id(card.id)) throw FailureError(sentences::MIX);
  card.title = text_or(info, "title", sentences::UNTITLED_PLAYLIST);
  card.channel = text_or(info, "channel", text_or(info, "uploader", sentences::DEFAULT_CHANNEL));
  card.url = url;
  const auto entries = info.find("entries");
  if (entries != info.end() && entries->is_array()) {
    for (const Json& entry : *entries) {
      if (card.entries.size() == static_cast<std::size_t>(MAX_PLAYLIST_ENTRIES)) break;
      if (entry.is_object()) card.entries.push_back(entry_of(entry));
    }
  }
  if (card.entries.empty()) throw FailureError(sentences::PLAYLIST_EMPTY);
  const auto total = info.contains("playlist_count") ? whole_number_of(info["playlist_count"]) : std::nullopt;
  card.count = std::max(total.value_or(0), static_cast<long long>(card.entries.size()));
  return card;
}

PlaylistCard look_up_playlist(const std::string& url, const PlaylistLink& link, Engine& engine,
                              PlaylistCards& cards, LookupTurns& turns) {
  if (auto recent = cards.recent_card(link.list_id)) {
    recent->url = url;
    return *recent;
  }
  const LookupSettings settings = playlist_lookup_settings();
  std::optional<PlaylistCard> built;
  // Turns are shared by key with video look-ups: a list's key cannot be a video's id or link.
  turns.take_turn("list:" + link.list_id, settings.time_limit, [&](std::chrono::milliseconds left) {
    // A look-up of the list that ended after the check above has kept its card.
    if ((built = cards.recent_card(link.list_id))) return VideoCard{};
    LookupSettings within = settings;
    within.time_limit = left;  // the wait for a turn counts
    built = build_playlist_card(engine.look_up(link.engine_link, within), url);
    cards.keep(link.list_id, *built);
    return VideoCard{};  // the card goes through `cards` to those who shared the turn
  });
  if (!built) built = cards.recent_card(link.list_id);
  if (!built) throw FailureError(sentences::NO_ANSWER_IN_TIME);
  built->url = url;
  return *built;
}

}  // namespace quorvane
