#include "engine_update/work_folder.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace quorvane {

WorkFolder::WorkFolder(const std::filesystem::path& parent, const std::string& prefix) {
  std::filesystem::create_directories(parent);
  std::string pattern = (parent / (prefix + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) {
    throw std::filesystem::filesystem_error("cannot make a work folder", parent,
                                            std::error_code(errno, std::generic_category()));
  }
  path_ = pattern;
}

WorkFolder::~WorkFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t MB = 1024 * 1024;
  return bytes % MB == 0 ? std::to_string(bytes / MB) + " MB" : std::to_string(bytes) + " bytes";
}

}  // namespace quorvane
