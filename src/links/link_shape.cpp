#include "links/link_shape.h"

#include <algorithm>
#include <optional>

#include "common/ascii.h"
#include "common/failure.h"
#include "common/sentences.h"

namespace quorvane {
namespace {

bool is_video_id(std::string_view text) {
  return text.size() == 11 && std::all_of(text.begin(), text.end(), [](char c) {
           return is_ascii_digit(c) || (ascii_lower(c) >= 'a' && ascii_lower(c) <= 'z') || c == '-' || c == '_';
         });
}

// The player's names for a playlist ("/embed/videoseries?list=") and for a
// channel's stream ("/embed/live_stream?channel="): shaped like video ids,
// naming none.
bool is_player_of_many(std::string_view id) {
  return equals_ignoring_case(id, "videoseries") || equals_ignoring_case(id, "live_stream");
}

// The value of the first `key` parameter of `query` ("a=1&v=x"), or nothing.
std::optional<std::string_view> parameter(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    const std::string_view pair = query.substr(0, query.find('&'));
    if (pair.starts_with(key) && pair.size() > key.size() && pair[key.size()] == '=') {
      return pair.substr(key.size() + 1);
    }
    query.remove_prefix(std::min(query.size(), pair.size() + 1));
  }
  return std::nullopt;
}

// The path segment after `prefix` ("/shorts/ID" -> "ID"), or "".
std::string_view segment_after(std::string_view path, std::string_view prefix) {
  if (!path.starts_with(prefix)) return {};
  const std::string_view rest = path.substr(prefix.size());
  return rest.substr(0, rest.find('/'));
}

// Whether the first segment of `path`, past any doubled slashes, is one under
// which the engine looks for one video. Compared as the engine compares it,
// case and all: it reads any other first segment ("/SomeName", "/WATCH") as a
// channel's name, unless it is one of the service's own pages (feeds, search,
// tags, browse, the home page), which name many videos too.
bool is_video_page(std::string_view path) {
  path.remove_prefix(std::min(path.find_first_not_of('/'), path.size()));
  std::string_view first = path.substr(0, path.find('/'));
  if (first.ends_with(".php")) first.remove_suffix(4);
  for (const std::string_view page : {"watch", "watch_popup", "movie", "movie_popup", "v", "e", "embed", "shorts",
                                      "live", "clip", "attribution_link"}) {
    if (first == page) return true;
  }
  return false;
}

}  // namespace

LinkShape link_shape(std::string_view link) {
  const std::size_t scheme_end = link.find("://");
  if (scheme_end == std::string_view::npos) return {};
  std::string_view rest = link.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find('#'));
  const std::size_t authority_end = std::min(rest.find_first_of("/?"), rest.size());
  std::string_view host = rest.substr(0, authority_end);
  host = host.substr(host.rfind('@') + 1);  // npos + 1 == 0
  host = host.substr(0, host.find(':'));
  rest.remove_prefix(authority_end);
  const std::string_view path = rest.substr(0, rest.find('?'));
  const std::string_view query = rest.size() > path.size() ? rest.substr(path.size() + 1) : std::string_view();

  LinkShape shape;
  std::string_view id;
  const std::string lowered_host = to_lower_ascii(host);
  const bool short_link = lowered_host == "youtu.be" || lowered_host == "www.youtu.be";
  if (short_link) {
    id = segment_after(path, "/");
  } else if (path.empty() || path == "/" || path == "/watch" || path == "/watch/") {
    id = parameter(query, "v").value_or("");
  } else {
    for (const std::string_view prefix : {"/shorts/", "/embed/", "/live/", "/v/", "/e/"}) {
      if (path.starts_with(prefix)) id = segment_after(path, prefix);
    }
  }
  if (is_video_id(id) && !is_player_of_many(id)) {
    shape.video_id = std::string(id);  // with a list beside it, the video alone
  } else {
    shape.names_list =
        parameter(query, "list").has_value() || is_player_of_many(id) || (!short_link && !is_video_page(path));
  }
  return shape;
}

void refuse_list_links(std::string_view link) {
  if (link_shape(link).names_list) throw FailureError(sentences::PLAYLIST);
}

}  // namespace quorvane
