/*
 * Asks the macOS loader for the program's path and resolves it to a canonical one.
 */
#include <mach-o/dyld.h>

#include <cstdint>
#include <string>
#include <system_error>

#include "shell/executable_path.h"

namespace quorvane {

std::optional<std::filesystem::path> executable_path() {
  std::uint32_t size = 0;
  // With no room offered, this call only stores the needed buffer size, terminating null included,
  // in `size`.
  _NSGetExecutablePath(nullptr, &size);
  std::string buffer(size, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return std::nullopt;
  buffer.resize(buffer.find('\0'));
  std::error_code error;
  auto path = std::filesystem::canonical(buffer, error);
  if (error) return std::nullopt;
  return path;
}

}  // namespace quorvane
