#include "api/folder_actions.h"

#include <sys/stat.h>

#include <system_error>

#include "common/desktop_open.h"
#include "common/path_resolution.h"
#include "common/failure.h"
#include "common/sentences.h"

namespace quorvane {
namespace {

constexpr Sentence NOT_FOUND = sentences::FINISHED_FILE_NOT_FOUND;

// Runs the desktop's opener: a missing one is this computer's lack, said so.
template <typename Open>
void with_opener(Open open) {
  try {
    open();
  } catch (const std::system_error&) {
    throw FailureError(sentences::NO_FILE_MANAGER);
  }
}

}  // namespace

void open_download_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw std::system_error(error, "cannot create " + folder.string());
  with_opener([&] { open_folder(folder.string()); });
}

void reveal_finished_file(const std::filesystem::path& folder, const Json& filename) {
  if (!filename.is_string()) throw FailureError(NOT_FOUND);
  const std::string& name = filename.get_ref<const std::string&>();
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    throw FailureError(NOT_FOUND);
  }
  const auto root = resolve_path(folder.string());
  const auto target = resolve_path(folder.string() + "/" + name);
  if (!root || !target || !is_within(*target, *root)) throw FailureError(NOT_FOUND);
  struct stat info {};
  if (::stat(target->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) throw FailureError(NOT_FOUND);
  with_opener([&] { reveal_file(target->string()); });
}

}  // namespace quorvane
