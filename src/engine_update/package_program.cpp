#include "engine_update/package_program.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "common/file_descriptor.h"

namespace quorvane {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void refuse(const std::string& why) { throw UnpackError("npm package: " + why); }

std::string error_of(archive* in) { return archive_error_string(in) ? archive_error_string(in) : "unreadable"; }

// The entry's data into `file`, at most `max_bytes` of it.
void copy_data(archive* in, int file, std::uint64_t max_bytes) {
  const void* block = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  std::uint64_t written = 0;
  while (true) {
    const int status = archive_read_data_block(in, &block, &size, &offset);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK || offset < 0) refuse(error_of(in));
    written += size;
    if (written > max_bytes || static_cast<std::uint64_t>(offset) + size > max_bytes) {
      refuse("more than " + std::to_string(max_bytes) + " bytes unpacked");
    }
    const char* bytes = static_cast<const char*>(block);
    for (std::size_t done = 0; done < size;) {
      const ssize_t put = ::pwrite(file, bytes + done, size - done, static_cast<off_t>(offset) + done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) refuse(std::string("write: ") + std::strerror(errno));
      done += static_cast<std::size_t>(put);
    }
  }
}

bool climbs(const std::string& name) {
  for (const auto& part : fs::path(name)) {
    if (part == "..") return true;
  }
  return false;
}

void unpack(const fs::path& archive_path, const std::vector<std::string>& names, const fs::path& program,
            std::uint64_t max_bytes, std::uint64_t max_entries) {
  const std::unique_ptr<archive, int (*)(archive*)> reader(archive_read_new(), archive_read_free);
  archive* in = reader.get();
  if (!in) refuse("no memory for the reader");
  archive_read_support_filter_gzip(in);
  archive_read_support_format_tar(in);
  if (archive_read_open_filename(in, archive_path.c_str(), 64 * 1024) != ARCHIVE_OK) refuse(error_of(in));
  bool found = false;
  std::uint64_t entries = 0;
  archive_entry* entry = nullptr;
  while (true) {
    const int status = archive_read_next_header(in, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) refuse(error_of(in));
    if (++entries > max_entries) refuse("more than " + std::to_string(max_entries) + " entries");
    const char* raw_name = archive_entry_pathname(entry);
    const std::string name = raw_name ? raw_name : "";
    // Only one file is ever taken, but a package naming places outside
    // itself is no npm package.
    if (name.empty() || name.front() == '/' || climbs(name)) refuse("\"" + name + "\" leaves the package");
    if (std::find(names.begin(), names.end(), name) == names.end()) continue;  // never written
    if (found) refuse("\"" + name + "\" given twice");
    if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry)) {
      refuse("\"" + name + "\" is not a plain file");
    }
    const FileDescriptor file(
        ::open(program.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
    if (file.get() < 0) refuse(std::string("create: ") + std::strerror(errno));
    found = true;
    copy_data(in, file.get(), max_bytes);
    ::fchmod(file.get(), 0755);  // whatever the umask and the archive say
  }
  if (!found) refuse("no program in it");
}

}  // namespace

void unpack_package_program(const fs::path& archive, const std::vector<std::string>& names, const fs::path& program,
                            std::uint64_t max_bytes, std::uint64_t max_entries) {
  try {
    unpack(archive, names, program, max_bytes, max_entries);
  } catch (...) {
    std::error_code ignored;
    fs::remove(program, ignored);
    throw;
  }
}

}  // namespace quorvane
