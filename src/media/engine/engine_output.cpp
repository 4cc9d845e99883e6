#include "media/engine/engine_output.h"

namespace quorvane {
namespace {

// The object after `marker`, or nothing.
std::optional<Json> marked_object(std::string_view line, std::string_view marker) {
  if (!line.starts_with(marker)) return std::nullopt;
  Json value = parse_json_strict(line.substr(marker.size()));
  if (!value.is_object()) return std::nullopt;
  return value;
}

// {"progress.status": ...} -> {"status": ...}: the template's field paths,
// less their "progress." or "info." prefix.
Json without_prefixes(const Json& record) {
  Json out = Json::object();
  for (const auto& [key, value] : record.items()) {
    const std::size_t dot = key.find('.');
    out[dot == std::string::npos ? key : key.substr(dot + 1)] = value;
  }
  return out;
}

}  // namespace

std::optional<EngineEvent> parse_engine_line(std::string_view line) {
  if (auto record = marked_object(line, "QVDL ")) return ProgressEvent{without_prefixes(*record)};
  if (auto record = marked_object(line, "QVPP ")) return PostprocessEvent{std::move(*record)};
  if (auto record = marked_object(line, "QVDONE ")) return DoneEvent{std::move(*record)};
  return std::nullopt;
}

}  // namespace quorvane
