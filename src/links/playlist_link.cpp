#include "links/playlist_link.h"

#include <algorithm>

#include "common/ascii.h"
#include "common/failure.h"
#include "common/sentences.h"

namespace quorvane {
namespace {

// Longer than any list id the service gives; it becomes part of an engine argument.
constexpr std::size_t MAX_LIST_ID = 64;

bool is_list_id(std::string_view text) {
  return text.size() >= 2 && text.size() <= MAX_LIST_ID && std::all_of(text.begin(), text.end(), [](char c) {
           return is_ascii_digit(c) || (ascii_lower(c) >= 'a' && ascii_lower(c) <= 'z') || c == '-' || c == '_';
         });
}

}  // namespace

bool is_mix_id(std::string_view list_id) { return list_id.starts_with("RD"); }

PlaylistLink playlist_link(const LinkShape& shape) {
  if (!is_list_id(shape.list_id)) throw FailureError(sentences::NOT_A_PLAYLIST);
  if (is_mix_id(shape.list_id)) throw FailureError(sentences::MIX);
  return PlaylistLink{.list_id = shape.list_id,
                      .engine_link = "https://www.youtube.com/playlist?list=" + shape.list_id};
}

std::optional<PlaylistLink> list_beside_video(const LinkShape& shape) {
  if (shape.video_id.empty() || !is_list_id(shape.list_id) || is_mix_id(shape.list_id)) return std::nullopt;
  return playlist_link(shape);
}

}  // namespace quorvane
