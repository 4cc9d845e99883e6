#pragma once
#include <filesystem>
#include <mutex>
#include <string_view>

#include "common/json_text.h"

namespace quorvane {

class QuorvaneHandler;

// Held for the whole of every read or save of the history files; process-wide,
// never destroyed.
extern std::mutex& history_lock;

inline constexpr std::size_t MAX_HISTORY_ENTRIES = 30;

// The history in `support_dir`/history.json as an array, newest first. Never
// fails: a missing, unreadable, non-UTF-8, non-JSON or non-array file reads
// as an empty history.
Json read_history(const std::filesystem::path& support_dir);
Json read_history();  // from SUPPORT_DIR

// Puts `entry` first, drops older entries with the same "filename", keeps 30,
// and swaps the new file in by an atomic rename after flushing it to disk.
// Throws std::system_error when the folder cannot be created or the file
// cannot be written or moved into place; history.json is then left as it was.
void save_history(const Json& entry, const std::filesystem::path& support_dir);
void save_history(const Json& entry);  // into SUPPORT_DIR

// GET /api/history: {"items": [...]}.
void send_history(QuorvaneHandler& handler, std::string_view path);

}  // namespace quorvane
