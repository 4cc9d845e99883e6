#pragma once
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "webserver/static_files.h"

namespace quorvane {

// A front-end file as it is sent, shared by the requests that send it.
struct CachedStaticFile {
  std::string header_fields;  // "Content-Type: …\r\nContent-Length: …\r\n"
  std::string content;
};

// What a GET outside the API sends: a file, or the status of the error page.
struct StaticAnswer {
  int status = 200;  // 200, 403 or 404
  std::shared_ptr<const CachedStaticFile> file{};
};

// serve_static with memory: each file served is kept, and sent again while
// the name still leads to the same file, of the same size and modification
// time (one stat per request), so an edited file is served fresh. The path
// rules are serve_static's: only its 200 answers are kept, and a kept file is
// sent only while the name reaches that very file (device and inode).
class StaticFileCache {
 public:
  explicit StaticFileCache(std::filesystem::path web_root) : web_root_(std::move(web_root)) {}

  StaticAnswer serve(std::string_view request_path);

  // Files larger than this are read for each request, never kept.
  static constexpr std::size_t MAX_FILE_BYTES = 4 << 20;
  // Past this many names or bytes the kept files are dropped and gathered again.
  static constexpr std::size_t MAX_FILES = 256;
  static constexpr std::size_t MAX_TOTAL_BYTES = 32 << 20;

 private:
  struct Identity {
    unsigned long long device = 0, inode = 0;
    long long size = 0, modified_seconds = 0, modified_nanoseconds = 0;
    bool operator==(const Identity&) const = default;
  };
  struct Entry {
    Identity identity;
    std::shared_ptr<const CachedStaticFile> file;
  };

  // The file that `path` reaches now, links followed; nothing when there is none.
  static std::optional<Identity> identity_of(const std::string& path);
  std::shared_ptr<const CachedStaticFile> find(const std::string& name, const Identity& identity) const;
  void keep(const std::string& name, const Identity& identity, std::shared_ptr<const CachedStaticFile> file);

  const std::filesystem::path web_root_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;  // by relative name
  std::size_t total_bytes_ = 0;
};

}  // namespace quorvane
