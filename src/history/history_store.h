#pragma once
#include <filesystem>
#include <mutex>

#include "common/json_text.h"

namespace quorvane {

inline constexpr std::size_t MAX_HISTORY_ENTRIES = 30;
// A larger history file is damaged: thirty entries take a few kilobytes.
inline constexpr std::size_t MAX_HISTORY_FILE_BYTES = 1 << 20;

// The download history: a JSON array in one file, newest first. Its lock is
// held for the whole of every read or save, and only there; a save also holds
// an advisory lock on "history.lock" beside the file, so that several
// Quorvane processes sharing the folder never lose each other's entries.
// Any thread.
class HistoryStore {
 public:
  // `file` is history.json; its folder is created on the first save. A
  // temporary file beside it ("history.tmp") carries each save.
  explicit HistoryStore(std::filesystem::path file) : file_(std::move(file)) {}

  // The first 30 entries of the history. Never fails: a missing, unreadable,
  // oversized, non-UTF-8, non-JSON, too deeply nested or non-array file reads
  // as an empty history.
  Json read_history() const;

  // Puts `entry` first, drops older entries with the same "filename", keeps 30,
  // and swaps the new file in by an atomic rename after flushing it to disk.
  // A damaged file is first kept aside as "history.damaged-<unix time>.json".
  // Throws std::system_error when the folder cannot be created or the file
  // cannot be written or moved into place; the file is then left as it was
  // and no temporary file remains.
  void save_history(const Json& entry);

 private:
  std::filesystem::path file_;
  mutable std::mutex lock_;
};

}  // namespace quorvane
