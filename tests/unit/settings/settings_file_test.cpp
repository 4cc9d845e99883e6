#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/file_reading.h"
#include "support/temp_folder.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

void write_text(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

TEST(SettingsFile, ReadsWhatItCanAndDefaultsTheRest) {
  struct Case {
    const char* text;
    std::optional<fs::path> folder;
    bool engine_updates;
  };
  const Case cases[] = {
      {R"({"downloadFolder": "/media/films", "engineUpdates": false})", "/media/films", false},
      {R"({"downloadFolder": "/media/films/../music/"})", "/media/music/", true},
      {R"({"downloadFolder": "films", "engineUpdates": "no"})", std::nullopt, true},  // relative; not a flag
      {R"({"downloadFolder": 7})", std::nullopt, true},
      {R"(["/media/films"])", std::nullopt, true},
      {"{\"downloadFolder\": \"/m\xff\"}", std::nullopt, true},  // not UTF-8
      {"{", std::nullopt, true},
      {"", std::nullopt, true},
  };
  const TempFolder temp;
  const fs::path file = temp.path() / "settings.json";
  for (const Case& c : cases) {
    write_text(file, c.text);
    const Settings settings = load_settings(file);
    EXPECT_EQ(settings.download_folder, c.folder) << c.text;
    EXPECT_EQ(settings.engine_updates, c.engine_updates) << c.text;
  }
  EXPECT_EQ(load_settings(temp.path() / "missing.json"), Settings{});
  EXPECT_EQ(load_settings(temp.path()), Settings{});  // a folder
}

TEST(SettingsFile, ASaveKeepsMembersItDoesNotKnow) {
  const TempFolder temp;
  const fs::path file = temp.path() / "support" / "settings.json";
  fs::create_directories(file.parent_path());
  write_text(file, R"({"theme": {"dark": true}, "engineUpdates": false})");

  SettingsStore store(file);
  EXPECT_FALSE(store.current().engine_updates);
  store.change([](Settings& s) { s.download_folder = "/media/films"; });

  EXPECT_EQ(read_whole_file(file),
            "{\n  \"downloadFolder\": \"/media/films\",\n  \"engineUpdates\": false,\n"
            "  \"theme\": {\n    \"dark\": true\n  }\n}\n");
  EXPECT_EQ(SettingsStore(file).current(), store.current());
  EXPECT_FALSE(fs::exists(file.parent_path() / "settings.tmp"));
}

TEST(SettingsFile, KeepTheSignInChosenAndDropOneOfTheWrongKind) {
  struct Case {
    const char* text;
    std::optional<SignInChoice> sign_in;
  };
  const Case cases[] = {
      {R"({"signIn": {"browser": "firefox", "profile": "abc.default"}})", SignInChoice{"firefox", "abc.default"}},
      {R"({"signIn": {"browser": "chromium", "profile": "Profile 1", "later": 1}})",
       SignInChoice{"chromium", "Profile 1"}},
      {R"({"signIn": null})", std::nullopt},
      {R"({"signIn": "chromium"})", std::nullopt},
      {R"({"signIn": {"browser": "chromium"}})", std::nullopt},
      {R"({"signIn": {"browser": "chromium", "profile": 1}})", std::nullopt},
      {R"({"signIn": {"browser": null, "profile": "Default"}})", std::nullopt},
  };
  const TempFolder temp;
  const fs::path file = temp.path() / "settings.json";
  for (const Case& c : cases) {
    write_text(file, c.text);
    const Settings settings = load_settings(file);
    EXPECT_EQ(settings.sign_in, c.sign_in) << c.text;
    EXPECT_EQ(settings.others, Json::object()) << c.text;  // read as the sign-in, not kept twice
  }
}

TEST(SettingsFile, AChangeOfSignInKeepsTheOtherMembers) {
  const TempFolder temp;
  const fs::path file = temp.path() / "settings.json";
  write_text(file, R"({"theme": "dark", "engineUpdates": false})");
  SettingsStore store(file);
  store.change([](Settings& s) { s.sign_in = SignInChoice{"chromium", "Default"}; });
  EXPECT_EQ(read_whole_file(file),
            "{\n  \"engineUpdates\": false,\n  \"signIn\": {\n    \"browser\": \"chromium\",\n"
            "    \"profile\": \"Default\"\n  },\n  \"theme\": \"dark\"\n}\n");
  EXPECT_EQ(SettingsStore(file).current().sign_in, (SignInChoice{"chromium", "Default"}));
  store.change([](Settings& s) { s.sign_in.reset(); });
  EXPECT_EQ(read_whole_file(file), "{\n  \"engineUpdates\": false,\n  \"theme\": \"dark\"\n}\n");
}

TEST(SettingsFile, AChangeThatCannotBeSavedIsNotKept) {
  const TempFolder temp;
  const fs::path blocker = temp.path() / "not-a-folder";
  write_text(blocker, "");
  SettingsStore store(blocker / "settings.json");
  EXPECT_THROW(store.change([](Settings& s) { s.engine_updates = false; }), std::system_error);
  EXPECT_TRUE(store.current().engine_updates);
}

}  // namespace
}  // namespace quorvane
