/*
 * Reads the settings file into a Settings value and writes such a value back, while SettingsStore
 * keeps one in memory. Loading starts from the defaults and lets each well-formed member replace
 * its own; saving leaves defaults out. Members under other names travel through `others` in both
 * directions.
 */
#include "settings/settings_file.h"

#include <system_error>

#include "common/file_reading.h"
#include "common/utf8.h"
#include "history/history_file.h"

namespace quorvane {
namespace {

constexpr const char* DOWNLOAD_FOLDER = "downloadFolder";
constexpr const char* ENGINE_UPDATES = "engineUpdates";

}  // namespace

Settings load_settings(const std::filesystem::path& file) {
  Settings settings;
  const auto bytes = read_whole_file(file, MAX_SETTINGS_FILE_BYTES);
  if (!bytes || !is_valid_utf8(*bytes)) return settings;
  Json value = parse_json_strict(*bytes);
  if (!value.is_object()) return settings;
  for (auto& [key, member] : value.items()) {
    if (key == DOWNLOAD_FOLDER && member.is_string()) {
      const std::filesystem::path folder = member.get<std::string>();
      if (folder.is_absolute()) settings.download_folder = folder.lexically_normal();
    } else if (key == ENGINE_UPDATES && member.is_boolean()) {
      settings.engine_updates = member.get<bool>();
    } else if (key != DOWNLOAD_FOLDER && key != ENGINE_UPDATES) {
      // A known name with a value of the wrong kind reaches no branch and is dropped:
      // "engineUpdates": "no" loads as true.
      settings.others[key] = std::move(member);
    }
  }
  return settings;
}

void save_settings(const std::filesystem::path& file, const Settings& settings) {
  Json value = Json::object();
  if (settings.download_folder) value[DOWNLOAD_FOLDER] = settings.download_folder->string();
  if (!settings.engine_updates) value[ENGINE_UPDATES] = false;
  for (const auto& [key, member] : settings.others.items()) value[key] = member;
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) throw std::system_error(error, "cannot create " + file.parent_path().string());
  // The temporary file lies in the same folder because a rename cannot cross file systems.
  replace_file(file.parent_path() / "settings.tmp", file, to_json_text_indented(value, 2) + "\n");
}

// `file_` is declared before `current_`, so it is already set when load_settings reads it.
SettingsStore::SettingsStore(std::filesystem::path file)
    : file_(std::move(file)), current_(load_settings(file_)) {}

Settings SettingsStore::current() const {
  const std::lock_guard guard(lock_);
  return current_;
}

}  // namespace quorvane
