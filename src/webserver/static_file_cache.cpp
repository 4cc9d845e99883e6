/*
 * Serves front-end files from memory while they are unchanged on disk. Each request turns its path
 * into a name, takes the file's identity with stat and looks for an entry with both; otherwise
 * serve_static reads the file and the result may be kept. The mutex guards only the map and its
 * byte count, not the disk work, so two threads may read the same file at once and the later one
 * replaces the entry.
 */
#include "webserver/static_file_cache.h"

#include <sys/stat.h>

namespace quorvane {
namespace {

std::shared_ptr<const CachedStaticFile> sendable(StaticFile&& file) {
  auto sent = std::make_shared<CachedStaticFile>();
  // Content-Length must be formatted before the content is moved out of `file` below.
  sent->header_fields = "Content-Type: " + file.content_type + "\r\nContent-Length: " +
                        std::to_string(file.content.size()) + "\r\n";
  sent->content = std::move(file.content);
  return sent;
}

}  // namespace

std::optional<StaticFileCache::Identity> StaticFileCache::identity_of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return Identity{.device = static_cast<unsigned long long>(info.st_dev),
                  .inode = static_cast<unsigned long long>(info.st_ino),
                  .size = static_cast<long long>(info.st_size),
                  .modified_seconds = static_cast<long long>(info.st_mtim.tv_sec),
                  .modified_nanoseconds = static_cast<long long>(info.st_mtim.tv_nsec)};
}

StaticAnswer StaticFileCache::serve(std::string_view request_path) {
  // The decoded name is the key, so "/a.js" and "/%61.js" share one entry. A name with a NUL gets
  // no identity, because stat would see only the part before it.
  const std::string name = relative_name(request_path);
  // Taken before the file is read: an edit in between makes the next request read it again.
  const auto identity = name.find('\0') == std::string::npos
                            ? identity_of(web_root_.string() + "/" + name)
                            : std::nullopt;
  if (identity) {
    if (auto kept = find(name, *identity)) return {.status = 200, .file = std::move(kept)};
  }
  StaticFile file = serve_static(web_root_, request_path);
  if (file.status != 200) return {.status = file.status};
  auto sent = sendable(std::move(file));
  // A file that changed size between the stat and the read is sent but not kept, as its identity
  // would not describe these bytes.
  if (identity && static_cast<std::size_t>(identity->size) == sent->content.size() &&
      sent->content.size() <= MAX_FILE_BYTES) {
    keep(name, *identity, sent);
  }
  return {.status = 200, .file = std::move(sent)};
}

std::shared_ptr<const CachedStaticFile> StaticFileCache::find(const std::string& name,
                                                              const Identity& identity) const {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(name);
  // A stale entry stays in the map until keep replaces or clears it.
  if (found == entries_.end() || found->second.identity != identity) return nullptr;
  return found->second.file;
}

void StaticFileCache::keep(const std::string& name, const Identity& identity,
                           std::shared_ptr<const CachedStaticFile> file) {
  std::lock_guard lock(mutex_);
  const auto old = entries_.find(name);
  if (old != entries_.end()) {
    // total_bytes_ is always the sum of the kept contents. Removing the old entry first means that
    // replacing one of 256 names does not clear the rest.
    total_bytes_ -= old->second.file->content.size();
    entries_.erase(old);
  }
  // Many spellings of many names: start again rather than grow without end.
  if (entries_.size() >= MAX_FILES || total_bytes_ + file->content.size() > MAX_TOTAL_BYTES) {
    // Responses still being written hold their own shared_ptr, so their content outlives this.
    entries_.clear();
    total_bytes_ = 0;
  }
  // The size is added before `file` is moved into the entry.
  total_bytes_ += file->content.size();
  entries_.emplace(name, Entry{identity, std::move(file)});
}

}  // namespace quorvane
