#pragma once
#include <string>
#include <string_view>

namespace quorvane {

// True when `bytes` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// Length in bytes of the well-formed UTF-8 sequence that starts `bytes`,
// or 0 when it does not start with one.
std::size_t utf8_sequence_length(std::string_view bytes);

// `bytes` with each maximal ill-formed subpart replaced by one U+FFFD, as
// UTF-8 decoders with replacement do.
std::string repair_utf8(std::string_view bytes);

}  // namespace quorvane
