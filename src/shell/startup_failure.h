#pragma once
#include <filesystem>
#include <string>

namespace quorvane {

// Ends start-up: the report on standard error, exit status 1.
[[noreturn]] void fail_to_start(const std::string& report);

// Creates `folder` with its missing parents, or ends start-up saying why.
void create_folder_or_fail(const std::filesystem::path& folder);

}  // namespace quorvane
