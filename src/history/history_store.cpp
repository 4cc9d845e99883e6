#include "history/history_store.h"

#include <algorithm>
#include <system_error>

#include "common/file_identity.h"
#include "common/file_lock.h"
#include "common/file_replacement.h"
#include "history/history_file.h"

namespace quorvane {

std::vector<HistoryItem> HistoryStore::read_history() const {
  const FileIdentity identity = identify_file(file_);
  std::shared_ptr<const LoadedHistory> loaded;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    loaded = loaded_;
  }
  if (!loaded || !loaded->settled || loaded->identity != identity) {
    loaded = std::make_shared<const LoadedHistory>(load_history_file(file_));
    const std::lock_guard<std::mutex> hold(lock_);
    loaded_ = loaded;
  }
  const auto& items = loaded->items;
  return {items.begin(), items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), MAX_HISTORY_ENTRIES))};
}

void HistoryStore::save_history(const HistoryEntry& entry) {
  rewrite([&](std::vector<HistoryItem> existing) {
    std::vector<HistoryItem> kept;
    kept.reserve(MAX_HISTORY_ENTRIES);
    kept.emplace_back(entry);
    for (HistoryItem& item : existing) {
      if (kept.size() == MAX_HISTORY_ENTRIES) break;
      const std::string* name = filename_of(item);
      if (name == nullptr || *name != entry.filename) kept.push_back(std::move(item));
    }
    return kept;
  });
}

void HistoryStore::remove_from_history(const std::string& filename) {
  rewrite([&](std::vector<HistoryItem> existing) {
    std::erase_if(existing, [&](const HistoryItem& item) {
      const std::string* name = filename_of(item);
      return name != nullptr && *name == filename;
    });
    return existing;
  });
}

void HistoryStore::clear_history() {
  rewrite([](const std::vector<HistoryItem>&) { return std::vector<HistoryItem>(); });
}

void HistoryStore::rewrite(const std::function<std::vector<HistoryItem>(std::vector<HistoryItem>)>& change) {
  const auto deadline = std::chrono::steady_clock::now() + lock_wait_;
  {
    std::unique_lock<std::mutex> turn(turn_lock_);
    if (!turn_free_.wait_until(turn, deadline, [&] { return !saving_; })) {
      throw std::system_error(std::make_error_code(std::errc::timed_out),
                              "an earlier save of " + file_.string() + " is still waiting");
    }
    saving_ = true;
  }
  // The turn passes on however this save ends.
  struct TurnRelease {
    HistoryStore& store;
    ~TurnRelease() {
      {
        const std::lock_guard<std::mutex> hold(store.turn_lock_);
        store.saving_ = false;
      }
      store.turn_free_.notify_one();
    }
  } release{*this};
  const std::filesystem::path folder = file_.parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw std::system_error(error, "cannot create " + folder.string());

  const FileLock other_processes(folder / "history.lock", deadline);
  // Read again, not taken from memory: another process may have saved since.
  LoadedHistory existing = load_history_file(file_);
  if (existing.damaged) keep_damaged_file(file_);
  const std::vector<HistoryItem> kept = change(std::move(existing.items));
  replace_file(folder / "history.tmp", file_, to_json_text_indented(to_json(kept), 2));
  // Readers notice the new file by its identity; nothing to tell them here.
}

}  // namespace quorvane
