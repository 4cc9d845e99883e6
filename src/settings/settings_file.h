#pragma once
#include <filesystem>
#include <mutex>
#include <optional>

#include "common/json_text.h"

namespace quorvane {

// A larger settings file is damaged: its few choices take a few hundred bytes.
inline constexpr std::size_t MAX_SETTINGS_FILE_BYTES = 64 * 1024;

// The choices a person makes once and keeps across runs, in "settings.json"
// beside the history:
//   {"downloadFolder": "/Users/ana/Movies", "engineUpdates": false}
// Members this version does not know are kept as they are, so that an older
// Quorvane sharing the folder loses nothing of a newer one's choices.
struct Settings {
  // Where downloads are saved; nothing means the default folder.
  std::optional<std::filesystem::path> download_folder{};
  // Whether Quorvane keeps its own copy of the engine current.
  bool engine_updates = true;
  Json others = Json::object();  // members not named above

  bool operator==(const Settings&) const = default;
};

// Reads the settings. Never fails: a missing, unreadable, oversized, non-UTF-8
// or non-JSON file, or anything but an object, gives the defaults; a member of
// the wrong kind (a folder that is not an absolute path, a flag that is not
// true or false) is left at its default.
Settings load_settings(const std::filesystem::path& file);

// Writes the settings in place of the file by an atomic rename, creating the
// folder. Throws std::system_error when it cannot.
void save_settings(const std::filesystem::path& file, const Settings& settings);

}  // namespace quorvane

namespace quorvane {

// The settings as this process knows them: read once, then answered from
// memory; each change is written through before it shows. Any thread.
class SettingsStore {
 public:
  explicit SettingsStore(std::filesystem::path file);

  Settings current() const;

  // Applies `change` to the current settings and saves them; throws
  // std::system_error (and keeps the old settings) when they cannot be saved.
  template <class Change>
  Settings change(Change&& change) {
    const std::lock_guard turn(write_turn_);
    Settings next = current();
    change(next);
    save_settings(file_, next);
    const std::lock_guard guard(lock_);
    current_ = next;
    return next;
  }

 private:
  std::filesystem::path file_;
  // Orders writers only, so that no change is lost between two; readers
  // never take it.
  std::mutex write_turn_;
  mutable std::mutex lock_;  // guards `current_`; never held across I/O
  Settings current_;
};

}  // namespace quorvane
