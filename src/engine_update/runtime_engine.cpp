#include "engine_update/runtime_engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <set>

#include "common/file_descriptor.h"

namespace quorvane {
namespace fs = std::filesystem;
namespace {

// A new name in `folder` that nothing holds yet.
fs::path unused_name(const fs::path& folder, const std::string& stem) {
  fs::path candidate = folder / stem;
  for (int i = 1; fs::exists(fs::symlink_status(candidate)); ++i) candidate = folder / (stem + "-" + std::to_string(i));
  return candidate;
}

// The versions folder an entry of the runtime folder leads to
// ("versions/<name>/program"), if any.
std::optional<fs::path> version_folder_of(const fs::path& entry) {
  std::error_code error;
  if (!fs::is_symlink(entry, error)) return std::nullopt;
  const fs::path target = fs::read_symlink(entry, error);
  if (error || target.is_absolute()) return std::nullopt;
  auto part = target.begin();
  if (part == target.end() || *part != "versions" || ++part == target.end()) return std::nullopt;
  return *part;
}

// The rename is on disk once the folder is.
void flush_folder(const fs::path& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

// Leads the engine's path to `program` in the versions folder `folder`,
// keeping the one it led to as yt-dlp.previous, and forgets older versions.
void switch_runtime_engine(const fs::path& runtime_folder, const fs::path& folder, const std::string& program) {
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
  fs::create_symlink(fs::path("versions") / folder.filename() / program, step);
  fs::rename(step, engine);
  flush_folder(runtime_folder);

  // Older versions go; the current and the previous one stay, since an
  // engine started from them may still be reading its own files.
  std::set<fs::path> kept = {folder.filename()};
  if (const auto before = version_folder_of(previous)) kept.insert(*before);
  for (const auto& entry : fs::directory_iterator(folder.parent_path(), ignored)) {
    if (!kept.count(entry.path().filename())) fs::remove_all(entry.path(), ignored);
  }
}

}  // namespace

fs::path runtime_engine_path(const fs::path& runtime_folder) { return runtime_folder / "yt-dlp"; }

fs::path install_runtime_folder(const fs::path& runtime_folder, const fs::path& prepared, const std::string& program,
                                const std::string& version, const std::function<void(const fs::path&)>& placed) {
  const fs::path versions = runtime_folder / "versions";
  fs::create_directories(versions);
  const fs::path folder = unused_name(versions, version);
  fs::rename(prepared, folder);
  if (placed) {
    try {
      placed(folder);
    } catch (...) {
      std::error_code ignored;
      fs::remove_all(folder, ignored);  // never led to: no engine runs from it
      throw;
    }
  }
  switch_runtime_engine(runtime_folder, folder, program);
  return folder;
}

void record_release_sum(const fs::path& prepared, const std::string& sum) {
  const fs::path file = prepared / RELEASE_SUM_FILE;
  FileDescriptor descriptor(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (descriptor.get() < 0) {
    throw fs::filesystem_error("cannot record the release's sum", file, std::error_code(errno, std::generic_category()));
  }
  const std::string line = sum + "\n";
  const bool written = ::write(descriptor.get(), line.data(), line.size()) == static_cast<ssize_t>(line.size());
  if (descriptor.close() != 0 || !written) {
    throw fs::filesystem_error("cannot record the release's sum", file, std::make_error_code(std::errc::io_error));
  }
}

std::string installed_release_sum(const fs::path& runtime_folder) {
  const auto folder = version_folder_of(runtime_engine_path(runtime_folder));
  if (!folder) return "";
  std::ifstream in(runtime_folder / "versions" / *folder / RELEASE_SUM_FILE);
  std::string sum;
  in >> sum;
  return sum.size() == 64 ? sum : "";
}

}  // namespace quorvane
