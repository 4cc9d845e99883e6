#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvane {

// ASCII letters lower-cased; every other character, in any encoding unit, unchanged.
template <class Char>
constexpr Char ascii_lower(Char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

std::string to_lower_ascii(std::string_view text);

// Equal when ASCII letters are compared without regard to case.
bool equals_ignoring_case(std::string_view a, std::string_view b);

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
// Space, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The value of a hexadecimal digit in either case, -1 for any other character.
int hex_value(char c);

// `bytes` as lower-case hexadecimal digits, two per byte.
std::string hex_text(std::span<const std::uint8_t> bytes);

// `text` without terminal colour sequences: ESC "[", digits and ";", "m".
// An escape that starts no complete sequence stays.
std::string without_colour_sequences(std::string_view text);

// A whole number: optional sign and decimal digits, white space around them
// allowed. Values beyond the range of long long saturate at its ends, which
// keeps every bound check right.
std::optional<long long> parse_whole_number(std::string_view text);

}  // namespace quorvane
