#include "downloads/download_request.h"

#include "common/json_values.h"
#include "links/link_shape.h"
#include "lookup/format_facts.h"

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

// A size field of a format: a number of bytes from 1 up to a bound that keeps
// every sum in range.
std::optional<double> size_field(const Json& format, const char* field) {
  if (counts_as_missing(format, field) || !format[field].is_number()) return std::nullopt;
  const double bytes = format[field].get<double>();
  if (!(bytes >= 1 && bytes <= 1e12)) return std::nullopt;  // NaN fails too
  return bytes;
}

std::optional<ExpectedSize> size_of(const Json& format) {
  if (!format.is_object()) return std::nullopt;
  if (const auto exact = size_field(format, "filesize")) return ExpectedSize{*exact, true};
  if (const auto approx = size_field(format, "filesize_approx")) return ExpectedSize{*approx, false};
  return std::nullopt;
}

}  // namespace

ExpectedStreams expected_streams(const DownloadRequest& request, const Json& record) {
  if (!record.is_object() || counts_as_missing(record, "formats") || !record["formats"].is_array()) return {};
  const Json& formats = record["formats"];
  ExpectedStreams expected;
  for (const Json& format : formats) {
    const auto size = size_of(format);
    if (!size || counts_as_missing(format, "format_id") || !format["format_id"].is_string()) continue;
    expected.by_format.emplace(format["format_id"].get<std::string>(), *size);
  }
  if (request.mode == MediaMode::Audio) {
    expected.streams.emplace_back();  // which one, the engine's first record says
    return expected;
  }
  for (const Json* format : video_download_formats(formats, request.quality)) {
    expected.streams.push_back(size_of(*format));
  }
  return expected;
}

std::string metadata_text(const std::string& text) { return first_code_points(text, MAX_METADATA_CODE_POINTS); }

std::string DownloadRequest::engine_link() const { return link_shape(link).engine_link; }

}  // namespace quorvane
