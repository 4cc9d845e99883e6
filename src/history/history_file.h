#pragma once
#include <filesystem>
#include <string_view>
#include <vector>

#include "history/history_entry.h"

namespace quorvane {

// A larger history file is damaged: thirty entries take a few kilobytes.
inline constexpr std::size_t MAX_HISTORY_FILE_BYTES = 1 << 20;

// What a stat of the history file says: enough to notice that it changed,
// since every save puts a new file in its place and an edit in place moves
// its times or its size.
struct HistoryFileIdentity {
  int error = 0;  // errno of the stat; 0 when it succeeded
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long long size = 0;
  long long modified = 0;  // seconds: some file systems keep no finer times
  long long changed = 0;

  bool operator==(const HistoryFileIdentity&) const = default;
};

HistoryFileIdentity identify_history_file(const std::filesystem::path& file);

struct LoadedHistory {
  std::vector<HistoryItem> items{};  // every element of the file, in order
  bool damaged = false;            // the file is there but cannot be read as a history
  HistoryFileIdentity identity;    // taken before the read
  // The file last changed long enough before the read that any later change
  // shows in its identity. Otherwise a change in the same second may not,
  // and only another read can tell.
  bool settled = false;
};

// Reads the history file. Never fails: a missing file is an empty history;
// anything that is not a regular file, cannot be read, or holds more than
// MAX_HISTORY_FILE_BYTES, text that is not UTF-8, not strict JSON, nested
// too deeply, or no array, is damaged and empty. Never waits on a FIFO.
LoadedHistory load_history_file(const std::filesystem::path& file);

// Moves a damaged history file (or whatever stands in its place) aside as
// "history.damaged-<unix time>.json" beside it, so that nothing of it is
// lost. Throws std::system_error when it cannot be moved.
void keep_damaged_file(const std::filesystem::path& file);

// Replaces `target` with `text`: written to `temporary` (whatever stood
// there is removed first), flushed to disk, renamed over `target`, and the
// folder flushed, so that after a crash the file holds either the old or the
// new text, never an empty one. Throws std::system_error on failure, leaving
// `target` as it was and no temporary file. The caller keeps other writers
// of `temporary` out.
void replace_file(const std::filesystem::path& temporary, const std::filesystem::path& target,
                  std::string_view text);

}  // namespace quorvane
