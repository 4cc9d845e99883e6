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
void with_opener(Open open, Sentence missing = sentences::NO_FILE_MANAGER) {
  try {
    open();
  } catch (const std::system_error&) {
    throw FailureError(missing);
  }
}

// The finished file's path, links resolved: a regular file directly inside
// `folder`, or FailureError.
std::filesystem::path finished_file(const std::filesystem::path& folder, const Json& filename) {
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
  return *target;
}

}  // namespace

void open_download_folder(const std::filesystem::path& folder, MissingFolder missing) {
  std::error_code error;
  if (missing == MissingFolder::Refuse && !std::filesystem::is_directory(folder, error)) {
    throw FailureError(FailureKind::LocalFolder, std::string(sentences::CHOSEN_FOLDER_GONE_START) + folder.string() +
                                                    std::string(sentences::CHOSEN_FOLDER_GONE_END));
  }
  std::filesystem::create_directories(folder, error);
  if (error) throw std::system_error(error, "cannot create " + folder.string());
  with_opener([&] { open_folder(folder.string()); });
}

std::filesystem::path folder_of_finished_file(const std::vector<HistoryItem>& history, const Json& filename,
                                              const std::filesystem::path& default_folder,
                                              const std::filesystem::path& current_folder) {
  if (!filename.is_string()) return current_folder;
  for (const HistoryItem& item : history) {
    const auto* entry = std::get_if<HistoryEntry>(&item);
    if (entry == nullptr || entry->filename != filename.get_ref<const std::string&>()) continue;
    return entry->folder ? std::filesystem::path(*entry->folder) : default_folder;
  }
  return current_folder;
}

void reveal_finished_file(const std::filesystem::path& folder, const Json& filename) {
  const std::filesystem::path file = finished_file(folder, filename);
  with_opener([&] { reveal_file(file.string()); });
}

void open_finished_file(const std::filesystem::path& folder, const Json& filename) {
  const std::filesystem::path file = finished_file(folder, filename);
  with_opener([&] { open_file(file.string()); }, sentences::NO_FILE_OPENER);
}

}  // namespace quorvane
