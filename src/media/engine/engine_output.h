#pragma once
#include <optional>
#include <string_view>
#include <variant>

#include "common/json_text.h"

namespace quorvane {

// A progress record: "status", "downloaded_bytes", "total_bytes",
// "total_bytes_estimate", "speed", "eta", "format_id" (those the engine knew).
struct ProgressEvent {
  Json record;
};
// A post-processing record: "status", "postprocessor".
struct PostprocessEvent {
  Json record;
};
// The info record of the finished download: "id", "title".
struct DoneEvent {
  Json record;
};
using EngineEvent = std::variant<ProgressEvent, PostprocessEvent, DoneEvent>;

// Reads one line of the engine's download output. Lines that are not one of
// the three marked records, or whose JSON is not an object, give nothing.
// Pure; never throws.
std::optional<EngineEvent> parse_engine_line(std::string_view line);

}  // namespace quorvane
