#pragma once
#include <cstddef>
#include <filesystem>
#include <string>

namespace quorvane {

// The SHA-256 and SHA-512 of the file's bytes in lower-case hex; empty when
// it cannot be read.
std::string file_sha256(const std::filesystem::path& file);
std::string file_sha512(const std::filesystem::path& file);

// `length` bytes in lower-case hex.
std::string hex_text(const unsigned char* bytes, std::size_t length);

}  // namespace quorvane
