#pragma once
#include <cstdint>
#include <filesystem>
#include <stdexcept>

namespace quorvane {

struct UnpackLimits {
  std::uint64_t max_bytes = 512ull * 1024 * 1024;  // written in all
  std::uint64_t max_entries = 20000;
};

// Why a zip was not unpacked, for logs and the refusal's cause.
class UnpackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether `file` reads as a zip (a prefix such as a "#!" line allowed).
bool holds_zip(const std::filesystem::path& file);

// Unpacks the zip `archive` into `folder`, an empty folder that must exist.
// Nothing lands outside it: names that are absolute or climb with "..",
// links that lead out of the folder (followed within it, whatever its name),
// anything written through a link, a damaged file,
// entries that are neither files, folders nor links, and a name given twice
// are refused, as is more than `limits` allows. Files keep their execute
// bits for the owner; nothing else of their modes or owners is taken.
// Throws UnpackError, leaving what was unpacked so far for the caller to remove.
void unpack_zip(const std::filesystem::path& archive, const std::filesystem::path& folder,
                const UnpackLimits& limits = {});

}  // namespace quorvane
