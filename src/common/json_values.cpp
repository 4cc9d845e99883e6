#include "common/json_values.h"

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

std::string text_of(const Json& value) {
  return value.is_string() ? value.get<std::string>() : to_json_text(value);
}

}  // namespace quorvane
