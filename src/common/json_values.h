#pragma once
#include <string>

#include "common/json_text.h"

namespace quorvane {

// True for a value that counts as missing: null, false, zero, empty text, an
// empty array or an empty object.
bool counts_as_missing(const Json& value);
// The same for `record`'s `field`; an absent field, or a record that is not an
// object, counts as missing too.
bool counts_as_missing(const Json& record, const char* field);

// A value as text: text unchanged, numbers in decimal, anything else in its
// JSON form.
std::string text_of(const Json& value);

}  // namespace quorvane
