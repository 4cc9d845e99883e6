#include "common/utf8.h"

namespace quorvane {

namespace {

// Scans one sequence. Returns its length when well-formed; otherwise sets
// `bad_length` to the length of its maximal ill-formed prefix (at least 1),
// the unit that one U+FFFD replaces.
std::size_t scan_sequence(std::string_view bytes, std::size_t& bad_length) {
  bad_length = 1;
  if (bytes.empty()) return 0;
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return 0;
    const unsigned char lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
    if (at(i) < lo || at(i) > hi) return 0;
    bad_length = i + 1;
  }
  return length;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view bytes) {
  std::size_t bad_length = 0;
  return scan_sequence(bytes, bad_length);
}

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t n = utf8_sequence_length(bytes);
    if (n == 0) return false;
    bytes.remove_prefix(n);
  }
  return true;
}

std::string repair_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    std::size_t bad_length = 0;
    const std::size_t n = scan_sequence(bytes, bad_length);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      bytes.remove_prefix(bad_length);
      continue;
    }
    out.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
  }
  return out;
}

}  // namespace quorvane
