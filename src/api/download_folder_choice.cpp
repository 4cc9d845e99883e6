#include "api/download_folder_choice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "common/sentences.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// The path without "." and ".." and without a trailing "/".
fs::path normal_form(const std::string& text) {
  fs::path path = fs::path(text).lexically_normal();
  if (!path.has_filename() && path != path.root_path()) path = path.parent_path();
  return path;
}

bool has_control_characters(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Creates and removes a file of our own in `folder`: permissions, read-only
// mounts and access lists all answer the one question that matters.
bool can_write_in(const fs::path& folder) {
  static std::atomic<unsigned> attempt{0};
  const fs::path probe =
      folder / (".quorvane-write-check-" + std::to_string(::getpid()) + "-" + std::to_string(attempt++));
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

}  // namespace

fs::path current_download_folder(const Settings& settings, const Locations& where) {
  return settings.download_folder.value_or(where.DOWNLOAD_DIR);
}

std::optional<fs::path> checked_download_folder(const Json& value, const Locations& where) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) throw FailureError(sentences::INVALID_REQUEST);
  const std::string& text = value.get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  if (text.size() > MAX_FOLDER_PATH_BYTES || has_control_characters(text)) {
    throw FailureError(sentences::FOLDER_PATH_UNUSABLE);
  }
  if (!text.starts_with('/')) throw FailureError(sentences::FOLDER_NOT_FULL_PATH);
  const fs::path folder = normal_form(text);
  if (folder == normal_form(where.DOWNLOAD_DIR.string())) return std::nullopt;
  if (folder.lexically_relative(where.HOME).string().find('$') != std::string::npos) {
    throw FailureError(sentences::FOLDER_WITH_DOLLAR);
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    if (errno == EACCES) throw FailureError(sentences::FOLDER_REFUSES_WRITING);
    throw FailureError(sentences::FOLDER_DOES_NOT_EXIST);
  }
  if (!S_ISDIR(info.st_mode)) throw FailureError(sentences::FOLDER_IS_A_FILE);
  if (!can_write_in(folder)) throw FailureError(sentences::FOLDER_REFUSES_WRITING);
  return folder;
}

}  // namespace quorvane
