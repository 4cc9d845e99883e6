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

// Parses `text` strictly: a byte-order mark and anything after the value other
// than white space make it invalid. Returns a discarded value on failure.
Json parse_json_strict(std::string_view text);

}  // namespace quorvane
