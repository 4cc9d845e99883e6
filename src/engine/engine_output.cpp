#include "engine/engine_output.h"

#include "common/json_values.h"

namespace quorvane {
namespace {

// The object after `marker`, or nothing.
std::optional<Json> marked_object(std::string_view line, std::string_view marker) {
  if (!line.starts_with(marker)) return std::nullopt;
  Json value = parse_json_strict(line.substr(marker.size()));
  if (!value.is_object()) return std::nullopt;
  return value;
}

// "progress.status" -> "status": a template's field path, less its prefix.
std::string_view without_prefix(std::string_view key) {
  const std::size_t dot = key.find('.');
  return dot == std::string_view::npos ? key : key.substr(dot + 1);
}

void read_number(const Json& value, std::optional<double>& into) {
  into = value.is_number() ? std::optional<double>(value.get<double>()) : std::nullopt;
}

void read_text(const Json& value, std::string& into) {
  into = value.is_string() ? value.get<std::string>() : "";
}

std::string text_field(const Json& record, const char* field) {
  const auto found = record.find(field);
  if (found == record.end() || !found->is_string()) return "";
  return found->get<std::string>();
}

std::optional<std::string> present_text(const Json& record, const char* field) {
  if (counts_as_missing(record, field)) return std::nullopt;
  return text_of(record[field]);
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
  ProgressEvent event;
  if (!record.is_object()) return event;
  // One pass over the line's members, straight into the event's fields.
  for (const auto& [key, value] : record.items()) {
    const std::string_view field = without_prefix(key);
    if (field == "status") {
      read_text(value, event.status);
    } else if (field == "downloaded_bytes") {
      read_number(value, event.downloaded_bytes);
    } else if (field == "total_bytes") {
      read_number(value, event.total_bytes);
    } else if (field == "total_bytes_estimate") {
      read_number(value, event.total_bytes_estimate);
    } else if (field == "speed") {
      read_number(value, event.speed);
    } else if (field == "eta") {
      read_number(value, event.eta);
    } else if (field == "format_id") {
      read_text(value, event.format_id);
    }
  }
  return event;
}

EngineResult EngineResult::from_json(const Json& record) {
  if (!record.is_object()) return {};
  return {.id = present_text(record, "id"), .title = present_text(record, "title"),
          .file = present_text(record, "filepath")};
}

PostprocessEvent PostprocessEvent::from_json(const Json& record) {
  if (!record.is_object()) return {};
  return {.status = text_field(record, "status"), .postprocessor = text_field(record, "postprocessor")};
}

std::optional<EngineEvent> parse_engine_line(std::string_view line) {
  if (auto record = marked_object(line, "QVDL ")) return ProgressEvent::from_json(*record);
  if (auto record = marked_object(line, "QVPP ")) return PostprocessEvent::from_json(*record);
  if (auto record = marked_object(line, "QVDONE ")) return DoneEvent{EngineResult::from_json(*record)};
  return std::nullopt;
}

Json parse_engine_json(std::string_view text) {
  Json value = parse_json_strict(text);
  if (value.is_discarded()) value = parse_json_strict(without_non_finite_numbers(text));
  return value;
}

}  // namespace quorvane
