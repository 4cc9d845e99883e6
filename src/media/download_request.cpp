#include "media/download_request.h"

#include "common/json_values.h"
#include "common/validation_error.h"
#include "media/link_shape.h"
#include "media/link_validation.h"
#include "media/qualities.h"

namespace quorvane {
namespace {

constexpr std::size_t MAX_METADATA_CODE_POINTS = 500;

// The first `limit` code points of UTF-8 `text`.
std::string first_code_points(const std::string& text, std::size_t limit) {
  std::size_t count = 0, i = 0;
  for (; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == limit) break;
  }
  return text.substr(0, i);
}

std::string metadata_text(const Json& source, const char* key) {
  const auto found = source.find(key);
  if (found == source.end() || found->is_null()) return "";
  return first_code_points(text_of(*found), MAX_METADATA_CODE_POINTS);
}

}  // namespace

DownloadMetadata clean_metadata(const Json& metadata) {
  if (!metadata.is_object()) return {};
  return DownloadMetadata{metadata_text(metadata, "id"), metadata_text(metadata, "title"),
                          metadata_text(metadata, "channel"), metadata_text(metadata, "thumbnail")};
}

DownloadRequest parse_download_request(const Json& body) {
  DownloadRequest request;
  request.link = validate_youtube_url(member_or_null(body, "url"));
  refuse_list_links(request.link);
  const Json& mode = member_or_null(body, "mode");
  const auto parsed_mode = mode.is_string() ? parse_media_mode(mode.get_ref<const std::string&>()) : std::nullopt;
  if (!parsed_mode) throw ValidationError("Choose video or audio before downloading.");
  request.mode = *parsed_mode;
  const auto quality = whole_number_of(member_or_null(body, "quality"));
  if (!quality) throw ValidationError("Choose a valid download quality.");
  if (!is_accepted_quality(request.mode, *quality)) {
    throw ValidationError(request.mode == MediaMode::Video ? "Choose one of the available video qualities."
                                                           : "Choose one of the available audio qualities.");
  }
  request.quality = *quality;
  request.metadata = clean_metadata(member_or_null(body, "metadata"));
  return request;
}

}  // namespace quorvane
