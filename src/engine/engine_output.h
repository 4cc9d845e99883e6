#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/json_text.h"

namespace quorvane {

// One progress line of a stream's download: what the engine knew of it.
struct ProgressEvent {
  std::string status{};  // "downloading", "finished", "error"; "" when the line had no text for it
  std::optional<double> downloaded_bytes{};
  std::optional<double> total_bytes{};
  std::optional<double> total_bytes_estimate{};
  std::optional<double> speed{};  // bytes per second
  std::optional<double> eta{};    // seconds left
  std::string format_id{};

  // The stream's size: its total, else its estimate; 0 when neither is known.
  double known_total() const;

  // Reads a progress record ("status", "downloaded_bytes", ...), its field
  // names with or without their template prefix ("progress.", "info."). A
  // field that is absent, or not of its kind (a number, a text), is left
  // empty. Never throws.
  static ProgressEvent from_json(const Json& record);

  bool operator==(const ProgressEvent&) const = default;
};

// One line of the post-processing: a step ("postprocessor", e.g. "Merger",
// "ExtractAudio") that has "started" or "finished".
struct PostprocessEvent {
  std::string status{};
  std::string postprocessor{};

  // Read like ProgressEvent::from_json.
  static PostprocessEvent from_json(const Json& record);

  bool operator==(const PostprocessEvent&) const = default;
};

// What the engine says of a download it finished: the video's id, its
// title and the file it saved; each empty when the engine left it out (or
// gave null or an empty text), numbers in their decimal text.
struct EngineResult {
  std::optional<std::string> id{};
  std::optional<std::string> title{};
  std::optional<std::string> file{};

  // Reads the final record ("id", "title", "filepath"). Never throws.
  static EngineResult from_json(const Json& record);

  bool operator==(const EngineResult&) const = default;
};

// The final record of the finished download.
struct DoneEvent {
  EngineResult result;

  bool operator==(const DoneEvent&) const = default;
};

using EngineEvent = std::variant<ProgressEvent, PostprocessEvent, DoneEvent>;

// Reads one line of the engine's download output. Lines that are not one of
// the three marked records, or whose JSON is not an object, give nothing.
// Pure; never throws.
std::optional<EngineEvent> parse_engine_line(std::string_view line);

// The JSON the engine printed, parsed (discarded when it is none). The engine
// writes NaN and Infinity for numbers it could not compute; they are read as
// null.
Json parse_engine_json(std::string_view text);

}  // namespace quorvane
