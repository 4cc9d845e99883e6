#include "webserver/folder_actions.h"

#include <sys/stat.h>

#include <system_error>

#include "common/desktop_open.h"
#include "common/path_resolution.h"
#include "common/validation_error.h"

namespace quorvane {
namespace {

constexpr const char* NOT_FOUND = "The finished file could not be found.";

}  // namespace

void open_download_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw std::system_error(error, "cannot create " + folder.string());
  open_folder(folder.string());
}

void reveal_finished_file(const std::filesystem::path& folder, const Json& filename) {
  if (!filename.is_string()) throw ValidationError(NOT_FOUND);
  const std::string& name = filename.get_ref<const std::string&>();
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    throw ValidationError(NOT_FOUND);
  }
  const auto root = resolve_path(folder.string());
  const auto target = resolve_path(folder.string() + "/" + name);
  if (!root || !target || !is_within(*target, *root)) throw ValidationError(NOT_FOUND);
  struct stat info {};
  if (::stat(target->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) throw ValidationError(NOT_FOUND);
  reveal_file(target->string());
}

}  // namespace quorvane
