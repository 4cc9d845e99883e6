#pragma once
#include <filesystem>
#include <string>

namespace quorvane::testing {

// Writes `text` at `path`, making its folders; `executable` makes it the
// owner's to run.
void write_file(const std::filesystem::path& path, const std::string& text, bool executable = false);

// The file's bytes; "" when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// The file's SHA-256 in hex, from the system's sha256sum (not Quorvane's own).
std::string sha256_of(const std::filesystem::path& file);

}  // namespace quorvane::testing
