#pragma once
#include <filesystem>
#include <vector>

#include "common/file_identity.h"
#include "history/history_entry.h"

namespace quorvane {

// A larger history file is damaged: thirty entries take a few kilobytes.
inline constexpr std::size_t MAX_HISTORY_FILE_BYTES = 1 << 20;

struct LoadedHistory {
  std::vector<HistoryItem> items{};  // every element of the file, in order
  bool damaged = false;            // the file is there but cannot be read as a history
  FileIdentity identity;           // taken before the read
  bool settled = false;            // see is_settled
};

// Reads the history file. Never fails: a missing file is an empty history;
// anything that is not a regular file, cannot be read, or holds more than
// MAX_HISTORY_FILE_BYTES, text that is not UTF-8, not strict JSON, nested
// too deeply, or no array, is damaged and empty. Never waits on a FIFO.
LoadedHistory load_history_file(const std::filesystem::path& file);

}  // namespace quorvane
