#include "engine_update/zip_unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/file_descriptor.h"
#include "common/path_resolution.h"

namespace quorvane {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t MAX_NAME = 1024;  // macOS's whole-path limit

[[noreturn]] void refuse(const std::string& name, const std::string& why) {
  throw UnpackError("zip entry \"" + name + "\": " + why);
}

[[noreturn]] void refuse_errno(const std::string& name, const char* step) {
  refuse(name, std::string(step) + ": " + std::strerror(errno));
}

// The name's parts; a folder's name ends with "/". Refused: absolute names,
// empty, "." and ".." parts.
std::vector<std::string> parts_of(const std::string& name) {
  if (name.empty() || name.size() > MAX_NAME || name.front() == '/') refuse(name, "not a relative name");
  std::vector<std::string> parts;
  std::string_view rest = name;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == "..") {
      if (!(part.empty() && slash == std::string_view::npos)) refuse(name, "a name that leaves its folder");
    } else {
      parts.emplace_back(part);
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (parts.empty()) refuse(name, "not a relative name");
  return parts;
}

// The folder `parts` name under `root`, made as needed; no link is followed.
FileDescriptor open_folder(int root, const std::vector<std::string>& parts, std::size_t count, const std::string& name) {
  FileDescriptor folder(::dup(root));
  if (folder.get() < 0) refuse_errno(name, "dup");
  for (std::size_t i = 0; i < count; ++i) {
    if (::mkdirat(folder.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST) refuse_errno(name, "mkdir");
    FileDescriptor next(::openat(folder.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) refuse_errno(name, "open folder");
    folder = std::move(next);
  }
  return folder;
}

void write_file(archive* in, int folder, const std::string& leaf, mode_t mode, const std::string& name,
                std::uint64_t& written, const UnpackLimits& limits) {
  const FileDescriptor file(::openat(folder, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (file.get() < 0) refuse_errno(name, "create");
  const void* block = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  while (true) {
    const int status = archive_read_data_block(in, &block, &size, &offset);
    if (status == ARCHIVE_EOF) break;
    // A warning here is a damaged file (a wrong checksum or size).
    if (status != ARCHIVE_OK) refuse(name, archive_error_string(in) ? archive_error_string(in) : "unreadable data");
    if (offset < 0) refuse(name, "unreadable data");
    written += size;
    if (written > limits.max_bytes || static_cast<std::uint64_t>(offset) + size > limits.max_bytes) {
      refuse(name, "more than " + std::to_string(limits.max_bytes) + " bytes unpacked");
    }
    const char* bytes = static_cast<const char*>(block);
    for (std::size_t done = 0; done < size;) {
      const ssize_t put = ::pwrite(file.get(), bytes + done, size - done, static_cast<off_t>(offset) + done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) refuse_errno(name, "write");
      done += static_cast<std::size_t>(put);
    }
  }
  ::fchmod(file.get(), mode);  // the mode as asked, whatever the umask
}

std::string joined(const std::vector<std::string>& parts) {
  std::string path;
  for (const std::string& part : parts) path += (path.empty() ? "" : "/") + part;
  return path;
}

// The target of the link at `path` (relative to `root`); "" when unreadable.
std::string link_target(int root, const std::string& path) {
  std::string target(MAX_NAME + 1, '\0');
  const ssize_t length = ::readlinkat(root, path.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) > MAX_NAME) return "";
  target.resize(static_cast<std::size_t>(length));
  return target;
}

// Whether the link at `parts` (relative to `root`), followed as the system
// follows it, stays in the tree, judged inside it alone: the name the folder
// has now, or will have, plays no part.
bool link_stays_inside(int root, const std::vector<std::string>& parts) {
  const std::string target = link_target(root, joined(parts));
  const std::vector<std::string> folder(parts.begin(), parts.end() - 1);
  return !target.empty() && resolve_inside(root, joined(folder), target).has_value();
}

}  // namespace

bool holds_zip(const fs::path& file) {
  const std::unique_ptr<archive, int (*)(archive*)> reader(archive_read_new(), archive_read_free);
  if (!reader) return false;
  archive_read_support_format_zip(reader.get());
  archive_entry* entry = nullptr;
  return archive_read_open_filename(reader.get(), file.c_str(), 64 * 1024) == ARCHIVE_OK &&
         archive_read_next_header(reader.get(), &entry) >= ARCHIVE_WARN;
}

void unpack_zip(const fs::path& archive_path, const fs::path& folder, const UnpackLimits& limits) {
  const std::unique_ptr<archive, int (*)(archive*)> reader(archive_read_new(), archive_read_free);
  archive* in = reader.get();
  if (!in) throw UnpackError("no memory for the zip reader");
  archive_read_support_format_zip(in);
  if (archive_read_open_filename(in, archive_path.c_str(), 64 * 1024) != ARCHIVE_OK) {
    throw UnpackError(std::string("not a zip: ") + (archive_error_string(in) ? archive_error_string(in) : ""));
  }
  const FileDescriptor root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.get() < 0) throw UnpackError("cannot open the folder to unpack into: " + std::string(std::strerror(errno)));

  std::uint64_t written = 0, entries = 0;
  std::vector<std::vector<std::string>> links;
  archive_entry* entry = nullptr;
  while (true) {
    const int status = archive_read_next_header(in, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) {
      throw UnpackError(std::string("unreadable zip: ") + (archive_error_string(in) ? archive_error_string(in) : ""));
    }
    if (++entries > limits.max_entries) throw UnpackError("more than " + std::to_string(limits.max_entries) + " entries");
    // As stored, whatever this process's locale would make of them.
    const char* raw_name = archive_entry_pathname_utf8(entry);
    const std::string name = raw_name ? raw_name : "";
    const std::vector<std::string> parts = parts_of(name);
    if (archive_entry_hardlink(entry)) refuse(name, "a hard link");
    switch (archive_entry_filetype(entry)) {
      case AE_IFDIR:
        open_folder(root.get(), parts, parts.size(), name);
        break;
      case AE_IFREG: {
        const FileDescriptor parent = open_folder(root.get(), parts, parts.size() - 1, name);
        const mode_t mode = (archive_entry_perm(entry) & S_IXUSR) ? 0755 : 0644;
        write_file(in, parent.get(), parts.back(), mode, name, written, limits);
        break;
      }
      case AE_IFLNK: {
        const char* raw_target = archive_entry_symlink_utf8(entry);
        const std::string target = raw_target ? raw_target : "";
        if (target.empty() || target.size() > MAX_NAME || target.front() == '/') refuse(name, "a link that leaves its folder");
        const FileDescriptor parent = open_folder(root.get(), parts, parts.size() - 1, name);
        if (::symlinkat(target.c_str(), parent.get(), parts.back().c_str()) != 0) refuse_errno(name, "link");
        links.push_back(parts);
        break;
      }
      default:
        refuse(name, "neither a file, a folder nor a link");
    }
  }
  // Checked once all are made, so that a chain of links is judged as the
  // system will follow it; nothing above was written through a link.
  for (const auto& link : links) {
    if (!link_stays_inside(root.get(), link)) refuse(joined(link), "a link that leaves its folder");
  }
}

}  // namespace quorvane
