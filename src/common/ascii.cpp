/*
 * Text helpers that treat only ASCII specially and pass all other bytes through, so results don't
 * depend on the locale. They share no state and report bad input through the return value: -1 from
 * the digit lookup, an empty optional from the number parser.
 */
#include "common/ascii.h"

#include <algorithm>
#include <limits>

namespace quorvane {

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower<char>);
  return out;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // The four-iterator form also compares lengths, so a prefix is not equal and neither view is
  // read past its end.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string hex_text(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 0xF];
  }
  return text;
}

std::optional<long long> parse_whole_number(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // all_of accepts an empty range, so without the empty check a lone "-" would parse as 0.
  if (text.empty() || !std::all_of(text.begin(), text.end(), is_ascii_digit)) return std::nullopt;
  constexpr long long limit = std::numeric_limits<long long>::max();
  long long value = 0;
  for (const char c : text) {
    const int digit = c - '0';
    // Tested before multiplying, since signed overflow is undefined. At 922337203685477580 a next
    // digit 7 still fits exactly, while 8 saturates. Negative saturation gives -limit, one above
    // the type's minimum.
    if (value > (limit - digit) / 10) return negative ? -limit : limit;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

std::string without_colour_sequences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < text.size() && (is_ascii_digit(text[j]) || text[j] == ';')) ++j;
      // Only a sequence ending in "m" is skipped: ESC "[1;31mHi" gives "Hi". Otherwise just the
      // ESC is copied here and scanning resumes at the "[".
      if (j < text.size() && text[j] == 'm') {
        i = j;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace quorvane
