/*
 * Reads from the text of a link alone which video it names, or whether it names a list instead.
 * link_shape cuts the link into host, path and query, takes a candidate id from the place that
 * form of link keeps it, and reports it only if it has the form of a video id. Apart from the
 * youtu.be hosts, the path alone decides. refuse_list_links turns the list answer into a thrown
 * failure.
 */
#include "media/link_shape.h"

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

// The value of the first `key` parameter of `query` ("a=1&v=x"), or nothing.
std::optional<std::string_view> parameter(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    const std::string_view pair = query.substr(0, query.find('&'));
    // The '=' must follow the key at once, so that looking for "v" does not stop at "vq=1".
    if (pair.starts_with(key) && pair.size() > key.size() && pair[key.size()] == '=') {
      return pair.substr(key.size() + 1);
    }
    // Drops the pair and its '&': "a=1&v=x" becomes "v=x". The last pair has no '&', and min keeps
    // the count within the text.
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

}  // namespace

LinkShape link_shape(std::string_view link) {
  const std::size_t scheme_end = link.find("://");
  if (scheme_end == std::string_view::npos) return {};
  std::string_view rest = link.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find('#'));
  // A link may go straight from host to query, or end after the host; then the path is empty.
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
  if (lowered_host == "youtu.be" || lowered_host == "www.youtu.be") {
    id = segment_after(path, "/");
  } else if (path == "/watch" || path == "/watch/") {
    id = parameter(query, "v").value_or("");
    // A video opened inside a playlist counts as the video; only a watch link with a list and no
    // `v` value names a list.
    shape.names_list = id.empty() && parameter(query, "list").has_value();
  } else {
    for (const std::string_view prefix : {"/shorts/", "/embed/", "/live/", "/v/", "/e/"}) {
      if (path.starts_with(prefix)) id = segment_after(path, prefix);
    }
    shape.names_list = path == "/playlist" || path == "/playlist/" || path.starts_with("/channel/") ||
                       path.starts_with("/c/") || path.starts_with("/user/") || path.starts_with("/@");
  }
  // A candidate of another length or with other characters leaves video_id empty, which callers
  // read as no known video.
  if (is_video_id(id)) shape.video_id = std::string(id);
  return shape;
}

void refuse_list_links(std::string_view link) {
  if (link_shape(link).names_list) throw FailureError(sentences::PLAYLIST);
}

}  // namespace quorvane
