#include "api/playlist_request_json.h"

#include "api/download_request_json.h"
#include "common/failure.h"
#include "common/json_values.h"
#include "common/sentences.h"
#include "engine/engine_settings.h"
#include "links/link_shape.h"
#include "links/link_validation.h"

namespace quorvane {
namespace {

// Longer than any video id: an id that is longer names none of the list's.
constexpr std::size_t MAX_ID_BYTES = 64;

bool flag(const Json& body, const char* key) {
  const Json& value = member_or_null(body, key);
  if (value.is_null()) return false;
  if (!value.is_boolean()) throw FailureError(sentences::INVALID_REQUEST);
  return value.get<bool>();
}

std::optional<std::vector<std::string>> chosen_ids(const Json& body) {
  const Json& value = member_or_null(body, "ids");
  if (value.is_null()) return std::nullopt;
  if (!value.is_array() || value.size() > static_cast<std::size_t>(MAX_PLAYLIST_ENTRIES)) {
    throw FailureError(sentences::INVALID_REQUEST);
  }
  std::vector<std::string> ids;
  for (const Json& id : value) {
    if (!id.is_string() || id.get_ref<const std::string&>().size() > MAX_ID_BYTES) {
      throw FailureError(sentences::INVALID_REQUEST);
    }
    ids.push_back(id.get<std::string>());
  }
  return ids;
}

}  // namespace

PlaylistDownloadRequest parse_playlist_download_request(const Json& body) {
  PlaylistDownloadRequest request;
  request.link = validate_youtube_url(member_or_null(body, "url"));
  request.list = playlist_link(link_shape(request.link));
  const MediaChoice choice = parse_media_choice(body);
  request.mode = choice.mode;
  request.quality = choice.quality;
  request.ids = chosen_ids(body);
  request.again = flag(body, "again");
  request.folder = flag(body, "folder");
  return request;
}

}  // namespace quorvane
