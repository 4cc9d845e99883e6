#include "support/zip_writer.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

namespace quorvane {

void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries, bool stored) {
  const std::unique_ptr<archive, int (*)(archive*)> writer(archive_write_new(), archive_write_free);
  archive* out = writer.get();
  archive_write_set_format_zip(out);
  if (stored) archive_write_set_format_option(out, "zip", "compression", "store");
  if (archive_write_open_filename(out, path.c_str()) != ARCHIVE_OK) {
    throw std::runtime_error(std::string("cannot write a zip: ") + archive_error_string(out));
  }
  for (const ZipEntry& item : entries) {
    const std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), item.name.c_str());
    switch (item.kind) {
      case ZipEntry::Kind::File:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), item.executable ? 0755 : 0644);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.content.size()));
        break;
      case ZipEntry::Kind::Folder:
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        archive_entry_set_perm(entry.get(), 0755);
        break;
      case ZipEntry::Kind::Link:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_perm(entry.get(), 0777);
        archive_entry_set_symlink(entry.get(), item.content.c_str());
        break;
    }
    if (archive_write_header(out, entry.get()) != ARCHIVE_OK) {
      throw std::runtime_error(std::string("cannot write a zip entry: ") + archive_error_string(out));
    }
    if (item.kind == ZipEntry::Kind::File && !item.content.empty() &&
        archive_write_data(out, item.content.data(), item.content.size()) < 0) {
      throw std::runtime_error(std::string("cannot write a zip entry's data: ") + archive_error_string(out));
    }
  }
  if (archive_write_close(out) != ARCHIVE_OK) throw std::runtime_error("cannot finish a zip");
}

}  // namespace quorvane
