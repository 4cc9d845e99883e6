#include "history/history_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "common/file_reading.h"
#include "common/utf8.h"

namespace quorvane {

LoadedHistory load_history_file(const std::filesystem::path& file) {
  const std::time_t now = std::time(nullptr);
  LoadedHistory loaded{.identity = identify_file(file)};
  const FileIdentity& identity = loaded.identity;
  loaded.settled = is_settled(identity, now);
  // Every way the file can be missing or damaged reads as an empty history:
  // the history is a convenience, and a bad file must not stop downloads.
  struct stat link {};
  // Missing, and no link to a missing file stands in its place either.
  if (identity.error == ENOENT && ::lstat(file.c_str(), &link) != 0) return loaded;
  loaded.damaged = true;
  const auto bytes = read_whole_file(file, MAX_HISTORY_FILE_BYTES);
  if (!bytes || !is_valid_utf8(*bytes)) return loaded;
  Json value = parse_json_strict(*bytes);
  if (!value.is_array()) return loaded;
  loaded.damaged = false;
  loaded.items.reserve(value.size());
  for (Json& element : value) loaded.items.push_back(history_item_from_json(std::move(element)));
  return loaded;
}

}  // namespace quorvane
