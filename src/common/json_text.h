#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace quorvane {

using Json = nlohmann::ordered_json;

// The one-line form of the API: ", " between members and elements, ": " after
// keys, members in insertion order, non-ASCII written as UTF-8, only what JSON
// requires escaped. Floats in shortest round-trip form ("100.0", "1e-05"),
// integers as integers. Text that is not UTF-8 is repaired with U+FFFD so the
// output always is.
std::string to_json_text(const Json& value);

// The same rules laid out with `indent` spaces per level, "," ending each
// member's line, no blank before a line break and no final line feed.
std::string to_json_text_indented(const Json& value, int indent);

// The deepest nesting of arrays and objects that outside JSON (requests, the
// history file, the engine's output) may have. Deeper values are refused
// before they are built: copying one recurses once per level.
inline constexpr std::size_t MAX_JSON_DEPTH = 64;

// Parses `text` strictly: a byte-order mark, anything after the value other
// than white space, or arrays and objects nested deeper than `max_depth` make
// it invalid. Returns a discarded value on failure.
Json parse_json_strict(std::string_view text, std::size_t max_depth = MAX_JSON_DEPTH);

// How deeply arrays and objects nest in JSON `text` (0 for a scalar), counting
// brackets outside strings; stops counting past `limit`. Text that is not
// JSON gives some number; the parser refuses it anyway.
std::size_t json_nesting_depth(std::string_view text, std::size_t limit);

}  // namespace quorvane
