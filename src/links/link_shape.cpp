#include "links/link_shape.h"

#include <algorithm>
#include <optional>

#include "common/ascii.h"
#include "common/failure.h"
#include "common/sentences.h"

namespace quorvane {
namespace {

// The one form of link every engine reads as the video, whatever form named it.
constexpr std::string_view WATCH_LINK = "https://www.youtube.com/watch?v=";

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

// `text` with each "%XX" turned into its byte; a "%" without two hex digits stays.
std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The path segment after `prefix` ("shorts/ID" -> "ID"), or "".
std::string_view segment_after(std::string_view path, std::string_view prefix) {
  if (!path.starts_with(prefix)) return {};
  const std::string_view rest = path.substr(prefix.size());
  return rest.substr(0, rest.find('/'));
}

// The pages where the engine reads the video from the "v" parameter, the
// home page aside.
bool is_watch_page(std::string_view segment) {
  if (segment.ends_with(".php")) segment.remove_suffix(4);
  for (const std::string_view page : {"watch", "watch_popup", "movie", "movie_popup"}) {
    if (segment == page) return true;
  }
  return false;
}

// Whether `first`, a path's first segment, is one under which the engine
// looks for one video. Compared as the engine compares it, case and all: it
// reads any other first segment ("/SomeName", "/WATCH") as a channel's name,
// unless it is one of the service's own pages (feeds, search, tags, browse,
// the home page), which name many videos too.
bool is_video_page(std::string_view first) {
  if (is_watch_page(first)) return true;
  if (first.ends_with(".php")) first.remove_suffix(4);
  for (const std::string_view page : {"v", "e", "embed", "shorts", "live", "clip"}) {
    if (first == page) return true;
  }
  return false;
}

// The page a shared link ("/attribution_link?a=...&u=/watch%3Fv%3DID") names
// in its "u" parameter, as a link of its own; nothing when it names none.
// The engine reads the shared link itself as a channel's name.
std::optional<std::string> shared_page(std::string_view query) {
  const auto named = parameter(query, "u");
  if (!named) return std::nullopt;
  const std::string page = percent_decoded(*named);
  // A path on the service, in printable ASCII: it becomes an engine argument.
  if (!page.starts_with('/') ||
      !std::all_of(page.begin(), page.end(), [](char c) { return c > ' ' && c < '\x7f'; })) {
    return std::nullopt;
  }
  return "https://www.youtube.com" + page;
}

// `shared` when `link` is the page a shared link named: that page names
// nothing more when it is another shared link.
LinkShape shape_of(std::string_view link, bool shared) {
  LinkShape shape;
  shape.engine_link = std::string(link);
  const std::size_t scheme_end = link.find("://");
  if (scheme_end == std::string_view::npos) return shape;
  std::string_view rest = link.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find('#'));
  const std::size_t authority_end = std::min(rest.find_first_of("/?"), rest.size());
  std::string_view host = rest.substr(0, authority_end);
  host = host.substr(host.rfind('@') + 1);  // npos + 1 == 0
  host = host.substr(0, host.find(':'));
  rest.remove_prefix(authority_end);
  const std::string_view path = rest.substr(0, rest.find('?'));
  const std::string_view query = rest.size() > path.size() ? rest.substr(path.size() + 1) : std::string_view();
  // Read past any doubled slashes: "//watch?v=ID" is the video too.
  const std::string_view page = path.substr(std::min(path.find_first_not_of('/'), path.size()));
  const std::string_view first = page.substr(0, page.find('/'));
  const std::string_view after_first = page.substr(first.size());

  std::string_view id;
  bool no_video_here = false;
  const std::string lowered_host = to_lower_ascii(host);
  const bool short_link = lowered_host == "youtu.be" || lowered_host == "www.youtu.be";
  if (short_link) {
    id = segment_after(path, "/");
  } else if (first.empty() || (is_watch_page(first) && (after_first.empty() || after_first == "/"))) {
    id = parameter(query, "v").value_or("");
  } else if (is_watch_page(first)) {
    no_video_here = true;  // "/watch/ID": the engine reads the id only from "v"
  } else if (first == "attribution_link") {
    if (const auto named = after_first.empty() && !shared ? shared_page(query) : std::nullopt) {
      return shape_of(*named, true);
    }
    no_video_here = true;
  } else {
    for (const std::string_view prefix : {"shorts/", "embed/", "live/", "v/", "e/"}) {
      if (page.starts_with(prefix)) id = segment_after(page, prefix);
    }
  }
  shape.list_id = std::string(parameter(query, "list").value_or(""));
  if (is_video_id(id) && !is_player_of_many(id)) {
    shape.video_id = std::string(id);  // with a list beside it, the video alone
    shape.engine_link = std::string(WATCH_LINK) + shape.video_id;
  } else {
    shape.names_list = parameter(query, "list").has_value() || is_player_of_many(id) ||
                       (!short_link && !no_video_here && !is_video_page(first));
    shape.names_nothing = !shape.names_list && no_video_here;
  }
  return shape;
}

}  // namespace

LinkShape link_shape(std::string_view link) { return shape_of(link, false); }

void refuse_unless_video(const LinkShape& shape) {
  if (shape.names_list) throw FailureError(sentences::PLAYLIST);
  if (shape.names_nothing) throw FailureError(sentences::PASTE_A_LINK);
}

}  // namespace quorvane
