#pragma once
#include <string>
#include <string_view>

namespace quorvane {

// Code points of well-formed UTF-8 (ill-formed bytes become U+FFFD).
std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view text);

// Unicode white space: the ASCII controls 9-13 and 28-31, space, U+0085,
// U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_unicode_space(char32_t c);

// The NFKC compatibility normal form of `text`.
std::u32string nfkc(std::u32string_view text);

}  // namespace quorvane
