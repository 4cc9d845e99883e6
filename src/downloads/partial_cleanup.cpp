#include "downloads/partial_cleanup.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "downloads/output_names.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// "Title [id].mp4": the name part right before an extension of `mode`.
bool is_final_name(std::string_view name, const std::string& name_part, MediaMode mode) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || !is_final_extension(mode, name.substr(dot + 1))) return false;
  return name.substr(0, dot + 1).ends_with(name_part);
}

// The names of the entries of `folder` that `keep` takes, folders left out.
template <class Keep>
std::vector<std::string> names_in(const fs::path& folder, Keep keep) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    std::error_code status_error;
    if (entry->symlink_status(status_error).type() == fs::file_type::directory) continue;
    if (!status_error && keep(name)) names.push_back(name);
  }
  return names;
}

// Removes `names` from `folder`; a name that cannot be removed is left (the
// job's own end matters more than its leftovers), and so is one gone already.
std::vector<std::string> remove_names(const fs::path& folder, const std::vector<std::string>& names) {
  std::vector<std::string> removed;
  for (const std::string& name : names) {
    std::error_code error;
    if (fs::remove(folder / name, error)) removed.push_back(name);
  }
  return removed;
}

}  // namespace

std::set<std::string> names_before(const fs::path& folder, const std::string& name_part) {
  if (name_part.empty()) return {};
  const std::vector<std::string> names =
      names_in(folder, [&](const std::string& name) { return name.find(name_part) != std::string::npos; });
  return {names.begin(), names.end()};
}

std::vector<std::string> remove_created_files(const fs::path& folder, const std::string& name_part, MediaMode mode,
                                              const std::set<std::string>& before,
                                              const std::optional<std::string>& reported) {
  if (name_part.empty()) return {};  // nothing tells what was there before
  const auto created = [&](const std::string& name) {
    if (before.contains(name)) return false;
    return is_final_name(name, name_part, mode) || (name == reported && name.find(name_part) != std::string::npos);
  };
  return remove_names(folder, names_in(folder, created));
}

std::vector<std::string> remove_partial_files(const fs::path& folder, const std::string& name_part) {
  if (name_part.empty()) return {};
  return remove_names(folder, names_in(folder, [&](const std::string& name) {
                        return name.find(name_part) != std::string::npos;
                      }));
}

bool ends_for_good(FailureKind kind) {
  switch (kind) {
    // The video, the link or the choice: the same download again fails the same way.
    case FailureKind::InvalidRequest:
    case FailureKind::InvalidLink:
    case FailureKind::Playlist:
    case FailureKind::Mix:
    case FailureKind::Live:
    case FailureKind::InvalidChoice:
    case FailureKind::MissingFile:
    case FailureKind::NotFound:
    case FailureKind::Restricted:
    case FailureKind::Unavailable:
    case FailureKind::QualityGone:
    case FailureKind::FormatsWithheld:
    case FailureKind::NoDownload:
    case FailureKind::NoSpace:
      return true;
    // Passing troubles, of the network, YouTube, the engine or this machine,
    // and stops: a retry continues the partial files.
    case FailureKind::InvalidFolder:
    case FailureKind::AlreadyEnded:
    case FailureKind::StillRunning:
    case FailureKind::Busy:
    case FailureKind::QueueFull:
    case FailureKind::Stopping:
    case FailureKind::RuntimeMissing:
    case FailureKind::EngineOutdated:
    case FailureKind::Network:
    case FailureKind::TimedOut:
    case FailureKind::RateLimited:
    case FailureKind::Blocked:
    case FailureKind::SolverFailed:
    case FailureKind::SignInCheck:
    // The browser's cookies, read before anything is fetched: another
    // browser, or the same one set right, continues the download.
    case FailureKind::CookiesNotFound:
    case FailureKind::CookiesUnreadable:
    case FailureKind::CookiesNeedDiskAccess:
    case FailureKind::CookiesTooNew:
    case FailureKind::Refused:
    case FailureKind::Stalled:
    case FailureKind::DiskFull:
    case FailureKind::Interrupted:
    case FailureKind::LocalFolder:
    case FailureKind::Local:
    case FailureKind::Internal:
      return false;
  }
  return false;
}

bool removes_partial_files(FailureKind kind) { return kind == FailureKind::DiskFull || ends_for_good(kind); }

}  // namespace quorvane
