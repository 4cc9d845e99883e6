#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// The folders of a PATH value, in order, without empty entries (the working
// directory, which must play no part).
std::vector<std::string> path_folders(std::string_view path_variable);

// The folders searched for the engine and its helpers, in order: the
// application's own `runtime_folder`, the folders of `path_variable` (a PATH
// value; empty entries, the working directory, are left out), the platform's
// package folders that a program started from the desktop does not have on
// PATH (macOS: /opt/homebrew/bin, /usr/local/bin), then `home`/.local/bin.
std::vector<std::string> executable_search_folders(const std::filesystem::path& runtime_folder,
                                                   std::string_view path_variable,
                                                   const std::filesystem::path& home);

// The first executable regular file called `name` in `folders`, as an
// absolute path. A file-system look-up only: nothing is run.
std::optional<std::filesystem::path> find_executable(std::string_view name,
                                                     const std::vector<std::string>& folders);

}  // namespace quorvane
