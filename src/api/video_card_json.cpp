#include "api/video_card_json.h"

namespace quorvane {
namespace {

Json to_json(const std::vector<QualityOption>& options) {
  Json out = Json::array();
  for (const QualityOption& option : options) {
    out.push_back(Json{{"value", option.value},
                       {"label", option.label},
                       {"detail", option.detail},
                       {"size", option.size ? Json(*option.size) : Json()},
                       {"playsEverywhere", option.plays_everywhere}});
  }
  return out;
}

std::string text(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<long long> whole(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return std::nullopt;
  return found->get<long long>();
}

std::vector<QualityOption> options_from_json(const Json& object, const char* key) {
  std::vector<QualityOption> options;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_array()) return options;
  for (const Json& option : *found) {
    if (!option.is_object()) continue;
    const auto plays = option.find("playsEverywhere");
    options.push_back({whole(option, "value").value_or(0), text(option, "label"), text(option, "detail"),
                       whole(option, "size"), plays == option.end() || !plays->is_boolean() || plays->get<bool>()});
  }
  return options;
}

}  // namespace

Json to_json(const VideoCard& card) {
  return Json{
      {"id", card.id},
      {"title", card.title},
      {"channel", card.channel},
      {"durationText", card.duration_text},
      {"viewCount", card.view_count ? Json(*card.view_count) : Json()},
      {"thumbnail", card.thumbnail},
      {"webpageUrl", card.webpage_url},
      {"videoQualities", to_json(card.video_qualities)},
      {"audioQualities", to_json(card.audio_qualities)},
      {"url", card.url},
  };
}

VideoCard video_card_from_json(const Json& value) {
  if (!value.is_object()) return {};
  return VideoCard{
      .id = text(value, "id"),
      .title = text(value, "title"),
      .channel = text(value, "channel"),
      .duration_text = text(value, "durationText"),
      .view_count = whole(value, "viewCount"),
      .thumbnail = text(value, "thumbnail"),
      .webpage_url = text(value, "webpageUrl"),
      .video_qualities = options_from_json(value, "videoQualities"),
      .audio_qualities = options_from_json(value, "audioQualities"),
      .url = text(value, "url"),
  };
}

}  // namespace quorvane
