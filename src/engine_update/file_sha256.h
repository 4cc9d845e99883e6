#pragma once
#include <filesystem>
#include <string>

namespace quorvane {

// The SHA-256 of the file's bytes in lower-case hex; empty when it cannot be read.
std::string file_sha256(const std::filesystem::path& file);

}  // namespace quorvane
