#include "sign_in/browser_profiles.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_folder.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

constexpr BrowserSystem MAC = BrowserSystem::MacOS;
constexpr BrowserSystem LINUX = BrowserSystem::Linux;

// Makes `relative` under `home`: an empty file, or a folder when it ends in "/".
void make(const fs::path& home, const std::string& relative) {
  const fs::path path = home / relative;
  if (relative.ends_with('/')) {
    fs::create_directories(path);
    return;
  }
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "";
}

TEST(BrowserProfiles, AreFoundWhereTheEngineReadsEachBrowserOnEachSystem) {
  struct Case {
    const char* what;
    BrowserSystem system;
    std::vector<std::string> made;
    std::vector<BrowserProfiles> found;
  };
  const Case cases[] = {
      {"nothing", LINUX, {}, {}},
      {"Chromium on Linux: Default and numbered profiles, Cookies at either place, numbers in order",
       LINUX,
       {".config/chromium/Default/Cookies", ".config/chromium/Profile 10/Network/Cookies",
        ".config/chromium/Profile 2/Cookies", ".config/chromium/Guest Profile/Cookies",
        ".config/chromium/System Profile/Cookies", ".config/chromium/Profile 3/", ".config/chromium/Cookies"},
       {{"chromium", "Chromium", {"Default", "Profile 2", "Profile 10"}}}},
      {"a profile folder without a cookie store is not listed", LINUX,
       {".config/google-chrome/Default/Preferences", ".config/google-chrome/Profile 1/Network/"}, {}},
      {"every Chromium-family folder on Linux, in the engine's order of names", LINUX,
       {".config/BraveSoftware/Brave-Browser/Default/Cookies", ".config/google-chrome/Default/Cookies",
        ".config/microsoft-edge/Profile 1/Cookies", ".config/vivaldi/Default/Cookies",
        ".config/naver-whale/Default/Network/Cookies"},
       {{"brave", "Brave", {"Default"}},
        {"chrome", "Chrome", {"Default"}},
        {"edge", "Microsoft Edge", {"Profile 1"}},
        {"vivaldi", "Vivaldi", {"Default"}},
        {"whale", "Whale", {"Default"}}}},
      {"the same folders on macOS are under Application Support", MAC,
       {"Library/Application Support/BraveSoftware/Brave-Browser/Default/Cookies",
        "Library/Application Support/Google/Chrome/Profile 1/Cookies",
        "Library/Application Support/Chromium/Default/Network/Cookies",
        "Library/Application Support/Microsoft Edge/Default/Cookies",
        "Library/Application Support/Vivaldi/Default/Cookies",
        "Library/Application Support/Naver/Whale/Default/Cookies",
        ".config/chromium/Profile 7/Cookies"},  // Linux's: not read on macOS
       {{"brave", "Brave", {"Default"}},
        {"chrome", "Chrome", {"Profile 1"}},
        {"chromium", "Chromium", {"Default"}},
        {"edge", "Microsoft Edge", {"Default"}},
        {"vivaldi", "Vivaldi", {"Default"}},
        {"whale", "Whale", {"Default"}}}},
      {"Opera has one user-data folder and no profiles", LINUX,
       {".config/opera/Network/Cookies"}, {{"opera", "Opera", {"Default"}}}},
      {"Opera on macOS", MAC, {"Library/Application Support/com.operasoftware.Opera/Cookies"},
       {{"opera", "Opera", {"Default"}}}},
      {"Firefox on Linux: its classic, XDG, flatpak and snap homes, each name once", LINUX,
       {".mozilla/firefox/abc.default-release/cookies.sqlite", ".mozilla/firefox/profiles.ini",
        ".mozilla/firefox/empty.profile/", ".config/mozilla/firefox/xdg.default/cookies.sqlite",
        ".var/app/org.mozilla.firefox/.mozilla/firefox/flat.default/cookies.sqlite",
        ".var/app/org.mozilla.firefox/config/mozilla/firefox/flatxdg.default/cookies.sqlite",
        "snap/firefox/common/.mozilla/firefox/snap.default/cookies.sqlite",
        "snap/firefox/common/.mozilla/firefox/abc.default-release/cookies.sqlite"},
       {{"firefox", "Firefox",
         {"abc.default-release", "flat.default", "flatxdg.default", "snap.default", "xdg.default"}}}},
      {"Firefox on macOS: its Profiles folder only", MAC,
       {"Library/Application Support/Firefox/Profiles/m1.default/cookies.sqlite",
        ".mozilla/firefox/linux.default/cookies.sqlite"},
       {{"firefox", "Firefox", {"m1.default"}}}},
      {"Safari on macOS, at either of its places", MAC,
       {"Library/Containers/com.apple.Safari/Data/Library/Cookies/Cookies.binarycookies"},
       {{"safari", "Safari", {"Default"}}}},
      {"Safari's older place", MAC, {"Library/Cookies/Cookies.binarycookies"}, {{"safari", "Safari", {"Default"}}}},
      {"Safari is not read on Linux", LINUX, {"Library/Cookies/Cookies.binarycookies"}, {}},
      {"a cookie store that is a folder is none", LINUX, {".config/chromium/Default/Cookies/"}, {}},
      {"profile names the engine could misread are left out", LINUX,
       {".mozilla/firefox/a:b/cookies.sqlite", ".mozilla/firefox/a+b/cookies.sqlite",
        ".mozilla/firefox/ spaced/cookies.sqlite", ".mozilla/firefox/fine/cookies.sqlite"},
       {{"firefox", "Firefox", {"fine"}}}},
  };
  for (const Case& c : cases) {
    const TempFolder home;
    for (const std::string& made : c.made) make(home.path(), made);
    EXPECT_EQ(find_browser_profiles({.home = home.path(), .system = c.system}), c.found) << c.what;
  }
}

TEST(BrowserProfiles, FollowTheXdgConfigurationFolderOnLinux) {
  const TempFolder home;
  const TempFolder config;
  make(home.path(), ".config/chromium/Default/Cookies");  // not read: the configuration folder is elsewhere
  make(config.path(), "chromium/Profile 1/Cookies");
  make(config.path(), "mozilla/firefox/x.default/cookies.sqlite");
  EXPECT_EQ(find_browser_profiles({.home = home.path(), .config_home = config.path(), .system = LINUX}),
            (std::vector<BrowserProfiles>{{"chromium", "Chromium", {"Profile 1"}},
                                          {"firefox", "Firefox", {"x.default"}}}));
}

TEST(BrowserProfiles, ListABoundedNumberPerBrowser) {
  const TempFolder home;
  for (int i = 1; i <= 5; ++i) make(home.path(), ".config/chromium/Profile " + std::to_string(i) + "/Cookies");
  const auto found = find_browser_profiles({.home = home.path(), .system = LINUX}, 3);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].profiles, (std::vector<std::string>{"Profile 1", "Profile 2", "Profile 3"}));
}

TEST(SignInChoices, AreListedOnlyAsFound) {
  const std::vector<BrowserProfiles> found = {{"chromium", "Chromium", {"Default", "Profile 1"}},
                                              {"firefox", "Firefox", {"abc.default"}}};
  struct Case {
    SignInChoice choice;
    bool listed;
  };
  const Case cases[] = {
      {{"chromium", "Default"}, true},
      {{"chromium", "Profile 1"}, true},
      {{"firefox", "abc.default"}, true},
      {{"chromium", "abc.default"}, false},  // another browser's profile
      {{"chrome", "Default"}, false},        // a browser not found
      {{"Chromium", "Default"}, false},      // names are exact
      {{"chromium", "default"}, false},
      {{"chromium", ""}, false},
      {{"", ""}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_listed(c.choice, found), c.listed) << c.choice.browser << ":" << c.choice.profile;
  }
  // A name the engine would misread is refused even if a listing held it.
  EXPECT_FALSE(is_listed({"firefox", "a:b"}, {{"firefox", "Firefox", {"a:b"}}}));
}

TEST(SignInChoices, GiveTheEngineOneValueItReadsAsMeant) {
  struct Case {
    SignInChoice choice;
    std::string value;
  };
  const Case cases[] = {
      {{"chromium", "Default"}, "chromium:Default"},
      {{"chrome", "Profile 3"}, "chrome:Profile 3"},
      {{"firefox", "abc.default-release"}, "firefox:abc.default-release"},
      {{"safari", "Default"}, "safari"},  // a profile would be read as a file's path
      {{"opera", "Default"}, "opera"},    // no profiles
      {{"netscape", "Default"}, ""},      // hand-edited settings: nothing the engine would refuse
      {{"firefox", "a::b"}, ""},          // "::" starts a container
      {{"firefox", "a+b"}, ""},
      {{"firefox", "../x"}, ""},          // a path
      {{"firefox", " x"}, ""},            // the engine strips the spaces
      {{"firefox", "a\nb"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cookies_from_browser(c.choice), c.value) << c.choice.profile;
  for (const char* plain : {"Default", "Profile 1", "abc.default-release", "Ünïcode name"}) {
    EXPECT_TRUE(is_plain_profile_name(plain)) << plain;
  }
}

}  // namespace
}  // namespace quorvane
