// Any bytes as a request body: a value that parses is never nested past the
// limit, so copying it (what routes and the history do) cannot exhaust a
// connection thread's stack.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/json_text.h"

namespace {

std::size_t depth_of(const quorvane::Json& value) {
  if (!value.is_structured()) return 0;
  std::size_t deepest = 0;
  for (const auto& element : value) deepest = std::max(deepest, depth_of(element));
  return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const quorvane::Json value = quorvane::parse_json_strict(text);
  if (value.is_discarded()) return 0;
  if (depth_of(value) > quorvane::MAX_JSON_DEPTH) std::abort();
  const quorvane::Json copy = value;  // what a careless route would do
  (void)quorvane::to_json_text(copy);
  return 0;
}
