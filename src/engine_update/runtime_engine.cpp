#include "engine_update/runtime_engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <set>

namespace quorvane {
namespace fs = std::filesystem;
namespace {

// A new name in `folder` that nothing holds yet.
fs::path unused_name(const fs::path& folder, const std::string& stem) {
  fs::path candidate = folder / stem;
  for (int i = 1; fs::exists(fs::symlink_status(candidate)); ++i) candidate = folder / (stem + "-" + std::to_string(i));
  return candidate;
}

// The versions folder an entry of the runtime folder leads to, if any.
std::optional<fs::path> version_folder_of(const fs::path& entry) {
  std::error_code error;
  if (!fs::is_symlink(entry, error)) return std::nullopt;
  const fs::path target = fs::read_symlink(entry, error);
  if (error || target.is_absolute()) return std::nullopt;
  return target.parent_path().filename();
}

// The rename is on disk once the folder is.
void flush_folder(const fs::path& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

}  // namespace

fs::path runtime_engine_path(const fs::path& runtime_folder) { return runtime_folder / "yt-dlp"; }

void install_runtime_engine(const fs::path& runtime_folder, const fs::path& fetched, const std::string& version) {
  const fs::path versions = runtime_folder / "versions";
  fs::create_directories(versions);
  const fs::path folder = unused_name(versions, version);
  fs::create_directory(folder);
  fs::rename(fetched, folder / "yt-dlp");

  const fs::path engine = runtime_engine_path(runtime_folder);
  const fs::path previous = runtime_folder / "yt-dlp.previous";
  const fs::path step = runtime_folder / ".yt-dlp.next";
  std::error_code ignored;
  // The engine in place is kept as it is: a link as a link, a file by a
  // second name; "yt-dlp" itself is never missing.
  if (fs::is_symlink(engine, ignored)) {
    fs::remove(step, ignored);
    fs::create_symlink(fs::read_symlink(engine), step);
    fs::rename(step, previous);
  } else if (fs::exists(engine, ignored)) {
    fs::remove(step, ignored);
    fs::create_hard_link(engine, step);
    fs::rename(step, previous);
  }
  fs::remove(step, ignored);
  fs::create_symlink(fs::path("versions") / folder.filename() / "yt-dlp", step);
  fs::rename(step, engine);
  flush_folder(runtime_folder);

  // Older versions go; the current and the previous one stay, since an
  // engine started from them may still be reading its own files.
  std::set<fs::path> kept = {folder.filename()};
  if (const auto before = version_folder_of(previous)) kept.insert(*before);
  for (const auto& entry : fs::directory_iterator(versions, ignored)) {
    if (!kept.count(entry.path().filename())) fs::remove_all(entry.path(), ignored);
  }
}

}  // namespace quorvane
