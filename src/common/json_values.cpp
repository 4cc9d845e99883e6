/*
 * Reads loosely typed JSON by testing a value's type before taking it out, so an unexpected type
 * leads to a fallback (null, nothing or JSON text) rather than a type error.
 */
#include "common/json_values.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "common/ascii.h"

namespace quorvane {

bool counts_as_missing(const Json& value) {
  if (value.is_null()) return true;
  if (value.is_boolean()) return !value.get<bool>();
  if (value.is_number()) return value.get<double>() == 0;
  if (value.is_string()) return value.get_ref<const std::string&>().empty();
  return value.empty();  // arrays and objects
}

bool counts_as_missing(const Json& record, const char* field) {
  if (!record.is_object()) return true;
  const auto found = record.find(field);
  return found == record.end() || counts_as_missing(*found);
}

const Json& member_or_null(const Json& object, const char* key) {
  // Static, so the reference stays valid after the call; one to a found member lasts only as long
  // as the object keeps that member.
  static const Json null_value;
  if (!object.is_object()) return null_value;
  const auto found = object.find(key);
  return found == object.end() ? null_value : *found;
}

std::string text_of(const Json& value) {
  return value.is_string() ? value.get<std::string>() : to_json_text(value);
}

std::optional<long long> whole_number_of(const Json& value) {
  // Must come before the is_number_integer test, which holds for unsigned values too:
  // 18446744073709551615 becomes LLONG_MAX here instead of wrapping to -1.
  if (value.is_number_unsigned()) {
    return static_cast<long long>(std::min<std::uint64_t>(value.get<std::uint64_t>(), LLONG_MAX));
  }
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // Clamping does not remove NaN, and casting it to an integer is undefined. Of the finite
    // values, -2.7 gives -2 and 1e30 gives 9200000000000000000.
    if (!std::isfinite(number)) return std::nullopt;
    // Any finite size converts; a caller's bounds then refuse what is too large.
    return static_cast<long long>(std::trunc(std::clamp(number, -9.2e18, 9.2e18)));
  }
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_string()) return parse_whole_number(value.get_ref<const std::string&>());
  return std::nullopt;
}

}  // namespace quorvane
