#include "api/folder_actions.h"

#include <system_error>

#include "common/failure.h"
#include "common/held_file.h"
#include "common/sentences.h"
#include "processes/desktop_open.h"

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

// The finished file, held open: a regular file of that name directly inside
// `folder`, no link followed, or FailureError.
HeldFile finished_file(const std::filesystem::path& folder, const Json& filename) {
  if (!filename.is_string()) throw FailureError(NOT_FOUND);
  auto file = HeldFile::open(folder, filename.get_ref<const std::string&>());
  if (!file) throw FailureError(NOT_FOUND);
  return std::move(*file);
}

// Hands the held file to `open`; one whose name has been given to another
// file meanwhile is not found.
template <typename Open>
void hand_over(const HeldFile& file, Open open, Sentence missing) {
  bool started = false;
  with_opener([&] { started = open(file); }, missing);
  if (!started) throw FailureError(NOT_FOUND);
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

std::optional<std::filesystem::path> folder_of_finished_file(const std::vector<HistoryItem>& history,
                                                             const Json& filename,
                                                             const std::filesystem::path& default_folder) {
  if (!filename.is_string()) return std::nullopt;
  for (const HistoryItem& item : history) {
    const auto* entry = std::get_if<HistoryEntry>(&item);
    if (entry == nullptr || entry->filename != filename.get_ref<const std::string&>()) continue;
    return entry->folder ? std::filesystem::path(*entry->folder) : default_folder;
  }
  return std::nullopt;
}

void reveal_finished_file(const std::filesystem::path& folder, const Json& filename) {
  hand_over(finished_file(folder, filename), [](const HeldFile& file) { return reveal_file(file); },
            sentences::NO_FILE_MANAGER);
}

void open_finished_file(const std::filesystem::path& folder, const Json& filename) {
  hand_over(finished_file(folder, filename), [](const HeldFile& file) { return open_file(file); },
            sentences::NO_FILE_OPENER);
}

}  // namespace quorvane
