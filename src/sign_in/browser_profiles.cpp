#include "sign_in/browser_profiles.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <system_error>

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// The one profile listed for a browser the engine reads without one.
constexpr std::string_view ONLY_PROFILE = "Default";

// Folders looked at in one place, at most: a home folder can hold anything.
constexpr std::size_t MAX_ENTRIES_LOOKED_AT = 1024;

enum class Family { Chromium, Firefox, Safari };

struct Browser {
  std::string_view browser;
  std::string_view name;
  Family family;
  std::string_view macos_folder;  // under ~/Library/Application Support
  std::string_view linux_folder;  // under the XDG configuration folder
};

// As the engine's cookies.py names them and finds their user-data folders.
constexpr std::array<Browser, 9> BROWSERS = {{
    {"brave", "Brave", Family::Chromium, "BraveSoftware/Brave-Browser", "BraveSoftware/Brave-Browser"},
    {"chrome", "Chrome", Family::Chromium, "Google/Chrome", "google-chrome"},
    {"chromium", "Chromium", Family::Chromium, "Chromium", "chromium"},
    {"edge", "Microsoft Edge", Family::Chromium, "Microsoft Edge", "microsoft-edge"},
    {"firefox", "Firefox", Family::Firefox, "", ""},
    {"opera", "Opera", Family::Chromium, "com.operasoftware.Opera", "opera"},
    {"safari", "Safari", Family::Safari, "", ""},
    {"vivaldi", "Vivaldi", Family::Chromium, "Vivaldi", "vivaldi"},
    {"whale", "Whale", Family::Chromium, "Naver/Whale", "naver-whale"},
}};

// The engine reads Opera's one user-data folder, whatever profile it is given.
bool takes_profiles(std::string_view browser) { return browser != "opera" && browser != "safari"; }

bool is_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// The names of the folders directly in `folder`, a bounded number of them.
std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  std::size_t looked_at = 0;
  for (; !error && entries != fs::directory_iterator() && looked_at < MAX_ENTRIES_LOOKED_AT;
       entries.increment(error), ++looked_at) {
    if (is_folder(entries->path())) names.push_back(entries->path().filename().string());
  }
  return names;
}

bool has_chromium_cookies(const fs::path& folder) {
  return is_file(folder / "Cookies") || is_file(folder / "Network" / "Cookies");
}

// "Profile 12" gives 12; any other name nothing.
std::optional<long> profile_number(std::string_view name) {
  constexpr std::string_view PREFIX = "Profile ";
  if (!name.starts_with(PREFIX) || name.size() == PREFIX.size() || name.size() > PREFIX.size() + 6) return {};
  long number = 0;
  for (const char c : name.substr(PREFIX.size())) {
    if (c < '0' || c > '9') return {};
    number = number * 10 + (c - '0');
  }
  return number;
}

// "Default", then "Profile N" by number.
std::vector<std::string> chromium_profiles(const fs::path& user_data) {
  std::vector<std::pair<long, std::string>> found;
  for (std::string& name : folder_names(user_data)) {
    const std::optional<long> number = name == ONLY_PROFILE ? std::optional<long>(-1) : profile_number(name);
    if (number && has_chromium_cookies(user_data / name)) found.emplace_back(*number, std::move(name));
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> profiles;
  for (auto& [number, name] : found) profiles.push_back(std::move(name));
  return profiles;
}

std::vector<fs::path> firefox_roots(const BrowserPlaces& places, const fs::path& config) {
  const fs::path& home = places.home;
  if (places.system == BrowserSystem::MacOS) return {home / "Library/Application Support/Firefox/Profiles"};
  return {config / "mozilla/firefox", home / ".mozilla/firefox",
          home / ".var/app/org.mozilla.firefox/config/mozilla/firefox",
          home / ".var/app/org.mozilla.firefox/.mozilla/firefox", home / "snap/firefox/common/.mozilla/firefox"};
}

// The engine joins a profile's name to each of its roots and reads the
// cookies.sqlite there: the folders of each root that hold one.
std::vector<std::string> firefox_profiles(const BrowserPlaces& places, const fs::path& config) {
  std::vector<std::string> profiles;
  for (const fs::path& root : firefox_roots(places, config)) {
    for (std::string& name : folder_names(root)) {
      if (is_file(root / name / "cookies.sqlite")) profiles.push_back(std::move(name));
    }
  }
  std::sort(profiles.begin(), profiles.end());
  profiles.erase(std::unique(profiles.begin(), profiles.end()), profiles.end());
  return profiles;
}

std::vector<std::string> safari_profiles(const BrowserPlaces& places) {
  if (places.system != BrowserSystem::MacOS) return {};
  const fs::path& home = places.home;
  if (is_file(home / "Library/Cookies/Cookies.binarycookies") ||
      is_file(home / "Library/Containers/com.apple.Safari/Data/Library/Cookies/Cookies.binarycookies")) {
    return {std::string(ONLY_PROFILE)};
  }
  return {};
}

std::vector<std::string> profiles_of(const Browser& browser, const BrowserPlaces& places, const fs::path& config) {
  switch (browser.family) {
    case Family::Firefox: return firefox_profiles(places, config);
    case Family::Safari: return safari_profiles(places);
    case Family::Chromium: break;
  }
  const fs::path user_data = places.system == BrowserSystem::MacOS
                                 ? places.home / "Library/Application Support" / browser.macos_folder
                                 : config / browser.linux_folder;
  if (!takes_profiles(browser.browser)) {
    if (has_chromium_cookies(user_data)) return {std::string(ONLY_PROFILE)};
    return {};
  }
  return chromium_profiles(user_data);
}

}  // namespace

BrowserSystem this_browser_system() {
#ifdef __APPLE__
  return BrowserSystem::MacOS;
#else
  return BrowserSystem::Linux;
#endif
}

std::vector<BrowserProfiles> find_browser_profiles(const BrowserPlaces& places, std::size_t max_profiles) {
  const fs::path config = places.config_home.empty() ? places.home / ".config" : places.config_home;
  std::vector<BrowserProfiles> found;
  for (const Browser& browser : BROWSERS) {
    std::vector<std::string> profiles = profiles_of(browser, places, config);
    std::erase_if(profiles, [](const std::string& name) { return !is_plain_profile_name(name); });
    if (profiles.size() > max_profiles) profiles.resize(max_profiles);
    if (profiles.empty()) continue;
    found.push_back({std::string(browser.browser), std::string(browser.name), std::move(profiles)});
  }
  return found;
}

bool is_plain_profile_name(std::string_view profile) {
  if (profile.empty() || profile.size() > 255 || profile.front() == ' ' || profile.back() == ' ') return false;
  return std::none_of(profile.begin(), profile.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == ':' || c == '+' || c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f;
  });
}

bool is_listed(const SignInChoice& choice, const std::vector<BrowserProfiles>& found) {
  if (!is_plain_profile_name(choice.profile)) return false;
  return std::any_of(found.begin(), found.end(), [&](const BrowserProfiles& browser) {
    return browser.browser == choice.browser &&
           std::find(browser.profiles.begin(), browser.profiles.end(), choice.profile) != browser.profiles.end();
  });
}

std::string cookies_from_browser(const SignInChoice& choice) {
  const bool known = std::any_of(BROWSERS.begin(), BROWSERS.end(),
                                 [&](const Browser& browser) { return browser.browser == choice.browser; });
  if (!known || !is_plain_profile_name(choice.profile)) return {};
  if (!takes_profiles(choice.browser)) return choice.browser;
  return choice.browser + ":" + choice.profile;
}

std::string browser_name(std::string_view browser) {
  for (const Browser& known : BROWSERS) {
    if (known.browser == browser) return std::string(known.name);
  }
  return {};
}

}  // namespace quorvane
