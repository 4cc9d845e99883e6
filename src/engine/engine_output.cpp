#include "engine/engine_output.h"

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

std::optional<double> number_field(const Json& record, const char* field) {
  const auto found = record.find(field);
  if (found == record.end() || !found->is_number()) return std::nullopt;
  return found->get<double>();
}

std::string text_field(const Json& record, const char* field) {
  const auto found = record.find(field);
  if (found == record.end() || !found->is_string()) return "";
  return found->get<std::string>();
}

// Replaces the bare words NaN, Infinity and -Infinity outside strings by null.
std::string without_non_finite_numbers(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      out += c;
      if (c == '\\' && i + 1 < text.size()) {
        out += text[++i];
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') in_string = true;
    bool replaced = false;
    for (const std::string_view word : {"NaN", "Infinity", "-Infinity"}) {
      if (text.substr(i).starts_with(word)) {
        out += "null";
        i += word.size() - 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) out += c;
  }
  return out;
}

}  // namespace

double ProgressEvent::known_total() const {
  const double total = total_bytes.value_or(0);
  return total != 0 ? total : total_bytes_estimate.value_or(0);
}

ProgressEvent ProgressEvent::from_json(const Json& record) {
  if (!record.is_object()) return {};
  return {.status = text_field(record, "status"),
          .downloaded_bytes = number_field(record, "downloaded_bytes"),
          .total_bytes = number_field(record, "total_bytes"),
          .total_bytes_estimate = number_field(record, "total_bytes_estimate"),
          .speed = number_field(record, "speed"),
          .eta = number_field(record, "eta"),
          .format_id = text_field(record, "format_id")};
}

PostprocessEvent PostprocessEvent::from_json(const Json& record) {
  if (!record.is_object()) return {};
  return {.status = text_field(record, "status"), .postprocessor = text_field(record, "postprocessor")};
}

std::optional<EngineEvent> parse_engine_line(std::string_view line) {
  if (auto record = marked_object(line, "QVDL ")) return ProgressEvent::from_json(without_prefixes(*record));
  if (auto record = marked_object(line, "QVPP ")) return PostprocessEvent::from_json(*record);
  if (auto record = marked_object(line, "QVDONE ")) return DoneEvent{std::move(*record)};
  return std::nullopt;
}

Json parse_engine_json(std::string_view text) {
  Json value = parse_json_strict(text);
  if (value.is_discarded()) value = parse_json_strict(without_non_finite_numbers(text));
  return value;
}

}  // namespace quorvane
