#pragma once
#include <optional>
#include <string>

#include "common/json_text.h"

namespace quorvane {

// True for a value that counts as missing: null, false, zero, empty text, an
// empty array or an empty object.
bool counts_as_missing(const Json& value);
// The same for `record`'s `field`; an absent field, or a record that is not an
// object, counts as missing too.
bool counts_as_missing(const Json& record, const char* field);

// `object`'s member `key`, or null when it has none (or is no object). A
// reference into `object`, never a copy.
const Json& member_or_null(const Json& object, const char* key);

// A value as text: text unchanged, numbers in decimal, anything else in its
// JSON form.
std::string text_of(const Json& value);

// A value as a whole number: integers as they are (beyond long long's range
// clamped), other finite numbers truncated, booleans as 1 and 0, text holding
// a signed whole number; nothing for every other value.
std::optional<long long> whole_number_of(const Json& value);

}  // namespace quorvane
