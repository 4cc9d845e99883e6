#include "api/download_request_json.h"

#include "common/failure.h"
#include "common/json_values.h"
#include "common/sentences.h"
#include "links/link_shape.h"
#include "links/link_validation.h"
#include "lookup/qualities.h"

namespace quorvane {
namespace {

std::string member_text(const Json& source, const char* key) {
  const auto found = source.find(key);
  if (found == source.end() || found->is_null()) return "";
  return metadata_text(text_of(*found));
}

}  // namespace

DownloadMetadata clean_metadata(const Json& metadata) {
  if (!metadata.is_object()) return {};
  return DownloadMetadata{member_text(metadata, "id"), member_text(metadata, "title"),
                          member_text(metadata, "channel"), member_text(metadata, "thumbnail")};
}

MediaChoice parse_media_choice(const Json& body) {
  const Json& mode = member_or_null(body, "mode");
  const auto parsed_mode = mode.is_string() ? parse_media_mode(mode.get_ref<const std::string&>()) : std::nullopt;
  if (!parsed_mode) throw FailureError(sentences::CHOOSE_MODE);
  const auto quality = whole_number_of(member_or_null(body, "quality"));
  if (!quality) throw FailureError(sentences::CHOOSE_VALID_QUALITY);
  if (!is_accepted_quality(*parsed_mode, *quality)) {
    throw FailureError(*parsed_mode == MediaMode::Video ? sentences::CHOOSE_VIDEO_QUALITY
                                                        : sentences::CHOOSE_AUDIO_QUALITY);
  }
  return {*parsed_mode, *quality};
}

DownloadRequest parse_download_request(const Json& body) {
  DownloadRequest request;
  request.link = validate_youtube_url(member_or_null(body, "url"));
  const LinkShape shape = link_shape(request.link);
  refuse_unless_video(shape);
  request.video_id = shape.video_id;
  const MediaChoice choice = parse_media_choice(body);
  request.mode = choice.mode;
  request.quality = choice.quality;
  request.metadata = clean_metadata(member_or_null(body, "metadata"));
  return request;
}

}  // namespace quorvane
