#include "media/download_requests.h"

#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_generators.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <thread>

#include "common/json_values.h"
#include "media/engine/engine.h"
#include "media/job_table.h"
#include "media/link_validation.h"
#include "media/validation_error.h"
#include "webserver/quorvane_handler.h"
#include "webserver/request_checks.h"

namespace quorvane {
namespace {

constexpr std::array<long long, 8> VIDEO_QUALITIES = {4320, 2160, 1440, 1080, 720, 480, 360, 240};
constexpr std::array<long long, 4> AUDIO_QUALITIES = {320, 256, 192, 128};
constexpr std::size_t MAX_METADATA_CODE_POINTS = 500;

bool is_one_of(long long value, const auto& set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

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
  const std::string text = text_of(*found);
  return first_code_points(text, MAX_METADATA_CODE_POINTS);
}

}  // namespace

std::optional<long long> convert_quality(const Json& quality) {
  if (quality.is_number_integer()) return quality.get<long long>();
  if (quality.is_number_unsigned()) {
    return static_cast<long long>(std::min<std::uint64_t>(quality.get<std::uint64_t>(), LLONG_MAX));
  }
  if (quality.is_number_float()) {
    const double value = quality.get<double>();
    if (!std::isfinite(value)) return std::nullopt;
    // Any finite size converts; beyond the range it only needs to stay out of the sets.
    return static_cast<long long>(std::trunc(std::clamp(value, -9.2e18, 9.2e18)));
  }
  if (quality.is_boolean()) return quality.get<bool>() ? 1 : 0;
  if (quality.is_string()) return parse_whole_number(quality.get<std::string>());
  return std::nullopt;
}

DownloadMetadata clean_metadata(const Json& metadata) {
  const Json source = metadata.is_object() ? metadata : Json::object();
  return DownloadMetadata{metadata_text(source, "id"), metadata_text(source, "title"),
                          metadata_text(source, "channel"), metadata_text(source, "thumbnail")};
}

std::string new_job_id() {
  boost::uuids::random_generator generate;  // one per call: not safe to share across threads
  const boost::uuids::uuid id = generate();
  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  for (const auto byte : id) {
    text += hex[byte >> 4];
    text += hex[byte & 0xF];
  }
  return text;
}

std::string start_download(const Json& body, Engine& engine) {
  const auto field = [&](const char* key) { return body.contains(key) ? body[key] : Json(); };
  std::string link = validate_youtube_url(field("url"));
  const Json mode = field("mode");
  if (mode != "audio" && mode != "video") throw ValidationError("Choose video or audio before downloading.");
  const auto quality = convert_quality(field("quality"));
  if (!quality) throw ValidationError("Choose a valid download quality.");
  if (mode == "video" && !is_one_of(*quality, VIDEO_QUALITIES)) {
    throw ValidationError("Choose one of the available video qualities.");
  }
  if (mode == "audio" && !is_one_of(*quality, AUDIO_QUALITIES)) {
    throw ValidationError("Choose one of the available audio qualities.");
  }
  DownloadMetadata metadata = clean_metadata(field("metadata"));

  std::string job_id = new_job_id();
  const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  enter_job(new_job_record(job_id, now));
  std::thread(download_worker, job_id, std::move(link), mode.get<std::string>(), *quality,
              std::move(metadata), std::ref(engine))
      .detach();
  return job_id;
}

void answer_download(QuorvaneHandler& handler) {
  const std::string job_id = start_download(handler.read_json(), installed_engine());
  handler.send_json(Json{{"jobId", job_id}}, 202);
}

}  // namespace quorvane
