#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace quorvane {

// The first executable regular file called `name` in the folders of
// `path_variable` (a PATH value), then in the platform's usual package
// prefixes, which a program started from the desktop does not have on PATH.
// A file-system look-up only: nothing is run.
std::optional<std::filesystem::path> find_executable(std::string_view name,
                                                     std::string_view path_variable);

}  // namespace quorvane
