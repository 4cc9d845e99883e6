#pragma once
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <string>
#include <memory>
#include <mutex>
#include <vector>

#include "history/history_entry.h"

namespace quorvane {

inline constexpr std::size_t MAX_HISTORY_ENTRIES = 30;
// How long a save waits for its turn, "history.lock" included, before it fails.
inline constexpr std::chrono::milliseconds HISTORY_LOCK_WAIT = std::chrono::seconds(10);

struct LoadedHistory;

// The download history: a JSON array in one file, newest first. Readers are
// answered from memory while a stat of the file says it has not changed, so
// that saves by other Quorvane processes sharing the folder show. A save
// holds an advisory lock on "history.lock" beside the file, so that no
// process loses another's entries; readers never wait for it. Any thread.
class HistoryStore {
 public:
  // `file` is history.json; its folder is created on the first save. A
  // temporary file beside it ("history.tmp") carries each save. A save waits
  // at most `lock_wait` for other saves, here or in other processes.
  explicit HistoryStore(std::filesystem::path file, std::chrono::milliseconds lock_wait = HISTORY_LOCK_WAIT)
      : file_(std::move(file)), lock_wait_(lock_wait) {}

  // The first 30 items of the history. Never fails and never waits for a
  // save: a missing, unreadable, oversized, non-UTF-8, non-JSON, too deeply
  // nested or non-array file, or anything but a regular file, reads as an
  // empty history.
  std::vector<HistoryItem> read_history() const;

  // Puts `entry` first, drops older items with the same filename, keeps 30,
  // and swaps the new file in by an atomic rename after flushing it to disk.
  // A damaged file is first kept aside as "history.damaged-<unix time>.json".
  // Throws std::system_error when the folder cannot be created, the turn to
  // save does not come within the wait, or the file cannot be written or
  // moved into place; the file is then left as it was and no temporary file
  // remains.
  void save_history(const HistoryEntry& entry);

  // Drops every item whose filename is `filename` (none is no failure), or
  // every item at all; the files stay on disk. Each rewrites the file as a
  // save does, in its turn and under the same lock, from the file as it is
  // then, and throws as a save does.
  void remove_from_history(const std::string& filename);
  void clear_history();

 private:
  // Rewrites the file with what `change` makes of its items, read again under
  // the turn and "history.lock": the one way the file is written.
  void rewrite(const std::function<std::vector<HistoryItem>(std::vector<HistoryItem>)>& change);

  std::filesystem::path file_;
  std::chrono::milliseconds lock_wait_;
  // One save at a time in this process; readers never take it. A flag under
  // its own mutex, not std::timed_mutex, whose timed lock the thread
  // sanitizer does not follow.
  std::mutex turn_lock_;
  std::condition_variable turn_free_;
  bool saving_ = false;
  // Guards `loaded_` and nothing else: never held across I/O.
  mutable std::mutex lock_;
  mutable std::shared_ptr<const LoadedHistory> loaded_;  // the file as last read
};

}  // namespace quorvane
