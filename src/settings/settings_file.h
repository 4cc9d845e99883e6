#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "common/json_text.h"
#include "sign_in/browser_profiles.h"

namespace quorvane {

// A larger settings file is damaged: its few choices take a few hundred bytes.
inline constexpr std::size_t MAX_SETTINGS_FILE_BYTES = 64 * 1024;

// The choices a person makes once and keeps across runs, in "settings.json"
// beside the history:
//   {"downloadFolder": "/Users/ana/Movies", "engineUpdates": false,
//    "signIn": {"browser": "firefox", "profile": "abc.default-release"}}
// Members this version does not know are kept as they are, so that an older
// Quorvane sharing the folder loses nothing of a newer one's choices.
struct Settings {
  // Where downloads are saved; nothing means the default folder.
  std::optional<std::filesystem::path> download_folder{};
  // Whether Quorvane keeps its own copy of the engine current.
  bool engine_updates = true;
  // The browser whose sign-in the engine uses; nothing means none.
  std::optional<SignInChoice> sign_in{};
  Json others = Json::object();  // members not named above

  bool operator==(const Settings&) const = default;
};

// Reads the settings. Never fails: a missing, unreadable, oversized, non-UTF-8
// or non-JSON file, or anything but an object, gives the defaults; a member of
// the wrong kind (a folder that is not an absolute path, a flag that is not
// true or false, a sign-in that is not an object of two strings) is left at
// its default.
Settings load_settings(const std::filesystem::path& file);

// Writes the settings in place of the file by an atomic rename, through
// "settings.tmp" beside it, creating the folder: downloadFolder, then
// engineUpdates when false, signIn when
// set, then the other members in the order they came.
// Throws std::system_error when it cannot, leaving the file as it was. The
// caller keeps other writers out (SettingsStore holds "settings.lock").
void save_settings(const std::filesystem::path& file, const Settings& settings);

// How long a change waits for "settings.lock" before it fails.
inline constexpr std::chrono::milliseconds SETTINGS_LOCK_WAIT = std::chrono::seconds(10);

struct LoadedSettings;

// The settings file, shared with every Quorvane process that uses the same
// folder and with a person editing it by hand. Readers are answered from
// memory while a stat of the file says it has not changed. Each change holds
// an advisory lock on "settings.lock" beside the file, reads the file again
// and applies itself to what it holds then, so that no change made elsewhere
// is lost. Any thread.
class SettingsStore {
 public:
  // A change waits at most `lock_wait` for other changes, here or in other
  // processes.
  explicit SettingsStore(std::filesystem::path file, std::chrono::milliseconds lock_wait = SETTINGS_LOCK_WAIT)
      : file_(std::move(file)), lock_wait_(lock_wait) {}

  // The settings as the file holds them. Never fails and never waits for a
  // change: a file that cannot be read gives the defaults, as load_settings.
  Settings current() const;

  // Applies `change` to the settings the file holds now and writes them;
  // returns what was written. A file there that gives the defaults for
  // damage (see load_settings) is first kept aside as
  // "settings.damaged-<unix time>.json". Throws std::system_error when the
  // folder cannot be created, the lock does not come within the wait, or the
  // file cannot be written; the file is then left as it was. What `change`
  // throws passes through, and nothing is written.
  Settings change(const std::function<void(Settings&)>& change);

 private:
  std::filesystem::path file_;
  std::chrono::milliseconds lock_wait_;
  // Guards `loaded_` and nothing else: never held across I/O.
  mutable std::mutex lock_;
  mutable std::shared_ptr<const LoadedSettings> loaded_;  // the file as last read
};

}  // namespace quorvane
