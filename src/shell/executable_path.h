#pragma once
#include <filesystem>
#include <optional>

namespace quorvane {

// The running program's own file, symbolic links resolved.
std::optional<std::filesystem::path> executable_path();

}  // namespace quorvane
