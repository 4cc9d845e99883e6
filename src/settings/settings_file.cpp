#include "settings/settings_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "common/file_identity.h"
#include "common/file_lock.h"
#include "common/file_reading.h"
#include "common/file_replacement.h"
#include "common/utf8.h"

namespace quorvane {

struct LoadedSettings {
  Settings settings{};
  bool damaged = false;   // the file is there but cannot be read as settings
  FileIdentity identity;  // taken before the read
  bool settled = false;   // see is_settled
};

namespace {

constexpr const char* DOWNLOAD_FOLDER = "downloadFolder";
constexpr const char* ENGINE_UPDATES = "engineUpdates";
constexpr const char* SIGN_IN = "signIn";

std::optional<SignInChoice> sign_in_of(const Json& member) {
  if (!member.is_object()) return {};
  const auto browser = member.find("browser");
  const auto profile = member.find("profile");
  if (browser == member.end() || !browser->is_string() || profile == member.end() || !profile->is_string()) {
    return {};
  }
  return SignInChoice{browser->get<std::string>(), profile->get<std::string>()};
}

LoadedSettings load_settings_file(const std::filesystem::path& file) {
  const std::time_t now = std::time(nullptr);
  LoadedSettings loaded{.identity = identify_file(file)};
  loaded.settled = is_settled(loaded.identity, now);
  struct stat link {};
  // Missing, and no link to a missing file stands in its place either.
  if (loaded.identity.error == ENOENT && ::lstat(file.c_str(), &link) != 0) return loaded;
  loaded.damaged = true;
  const auto bytes = read_whole_file(file, MAX_SETTINGS_FILE_BYTES);
  if (!bytes || !is_valid_utf8(*bytes)) return loaded;
  Json value = parse_json_strict(*bytes);
  if (!value.is_object()) return loaded;
  loaded.damaged = false;
  Settings& settings = loaded.settings;
  for (auto& [key, member] : value.items()) {
    if (key == DOWNLOAD_FOLDER && member.is_string()) {
      const std::filesystem::path folder = member.get<std::string>();
      if (folder.is_absolute()) settings.download_folder = folder.lexically_normal();
    } else if (key == ENGINE_UPDATES && member.is_boolean()) {
      settings.engine_updates = member.get<bool>();
    } else if (key == SIGN_IN) {
      settings.sign_in = sign_in_of(member);
    } else if (key != DOWNLOAD_FOLDER && key != ENGINE_UPDATES) {
      settings.others[key] = std::move(member);
    }
  }
  return loaded;
}

}  // namespace

Settings load_settings(const std::filesystem::path& file) { return load_settings_file(file).settings; }

void save_settings(const std::filesystem::path& file, const Settings& settings) {
  Json value = Json::object();
  if (settings.download_folder) value[DOWNLOAD_FOLDER] = settings.download_folder->string();
  if (!settings.engine_updates) value[ENGINE_UPDATES] = false;
  if (settings.sign_in) {
    value[SIGN_IN] = Json{{"browser", settings.sign_in->browser}, {"profile", settings.sign_in->profile}};
  }
  for (const auto& [key, member] : settings.others.items()) value[key] = member;
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) throw std::system_error(error, "cannot create " + file.parent_path().string());
  replace_file(file.parent_path() / "settings.tmp", file, to_json_text_indented(value, 2) + "\n");
}

Settings SettingsStore::current() const {
  const FileIdentity identity = identify_file(file_);
  std::shared_ptr<const LoadedSettings> loaded;
  {
    const std::lock_guard hold(lock_);
    loaded = loaded_;
  }
  if (!loaded || !loaded->settled || loaded->identity != identity) {
    loaded = std::make_shared<const LoadedSettings>(load_settings_file(file_));
    const std::lock_guard hold(lock_);
    loaded_ = loaded;
  }
  return loaded->settings;
}

Settings SettingsStore::change(const std::function<void(Settings&)>& change) {
  const auto deadline = std::chrono::steady_clock::now() + lock_wait_;
  const std::filesystem::path folder = file_.parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw std::system_error(error, "cannot create " + folder.string());

  // Keeps out other changes in this process too: each FileLock opens the
  // lock file afresh, and flock excludes every other open of it.
  const FileLock others(folder / "settings.lock", deadline);
  // Read again, not taken from memory: another process, or a person with an
  // editor, may have changed the file since.
  LoadedSettings existing = load_settings_file(file_);
  change(existing.settings);
  // A file someone mistyped goes aside rather than under the new one.
  const std::filesystem::path aside = existing.damaged ? keep_damaged_file(file_) : std::filesystem::path();
  try {
    save_settings(file_, existing.settings);
  } catch (...) {
    // Back in its place, as a failed change leaves the file. Should that
    // fail too, the file is still kept, under the name it was given aside.
    if (!aside.empty()) ::rename(aside.c_str(), file_.c_str());
    throw;
  }
  // Readers notice the new file by its identity; nothing to tell them here.
  return existing.settings;
}

}  // namespace quorvane
