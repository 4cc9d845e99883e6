#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// Which system's folders are searched: the engine reads each browser from
// where that system keeps it.
enum class BrowserSystem { MacOS, Linux };

// The system this program runs on.
BrowserSystem this_browser_system();

// A browser the engine can read cookies from (its --cookies-from-browser
// name, and the name people know it by) and the profiles found for it.
struct BrowserProfiles {
  std::string browser;                // "chromium"
  std::string name;                   // "Chromium"
  std::vector<std::string> profiles;  // "Default", "Profile 1"; Safari has one, "Default"

  bool operator==(const BrowserProfiles&) const = default;
};

// The browser chosen for its sign-in, and which of its profiles.
struct SignInChoice {
  std::string browser;
  std::string profile;

  bool operator==(const SignInChoice&) const = default;
};

// Where to look: the home folder, and the XDG configuration folder (empty:
// "~/.config"), which the engine follows on Linux.
struct BrowserPlaces {
  std::filesystem::path home;
  std::filesystem::path config_home{};
  BrowserSystem system = BrowserSystem::Linux;
};

// A person has a handful of profiles; more are not listed.
inline constexpr std::size_t MAX_PROFILES_PER_BROWSER = 32;

// The browsers of `places` whose profiles hold a cookie store where the
// engine reads it, in the engine's order of names, each with its profiles
// sorted ("Default" first). Only checks that folders and files exist: no
// cookie is read. A browser with no profile is left out.
std::vector<BrowserProfiles> find_browser_profiles(const BrowserPlaces& places,
                                                   std::size_t max_profiles = MAX_PROFILES_PER_BROWSER);

// Whether the engine reads `profile` as the name it is: not empty, no
// surrounding spaces, no ':' or '+' (its separators), no path separator
// (then it is taken as a path), no control character.
bool is_plain_profile_name(std::string_view profile);

// Whether `found` lists the choice's browser with its profile, and the
// engine would read that profile as its name.
bool is_listed(const SignInChoice& choice, const std::vector<BrowserProfiles>& found);

// The value of --cookies-from-browser for `choice`: "BROWSER:PROFILE", or
// the browser alone for Safari and Opera (the engine reads a profile given to
// Safari as a file path, and Opera has none); empty for a browser the engine
// does not know or a profile it could misread (a settings file edited by hand).
std::string cookies_from_browser(const SignInChoice& choice);

// The name people know `browser` by ("Firefox"); "" for one the engine does not know.
std::string browser_name(std::string_view browser);

// The name of the browser whose sign-in is in use, for the failures that name
// it; "" when none is.
inline std::string sign_in_browser_name(const std::optional<SignInChoice>& choice) {
  return choice ? browser_name(choice->browser) : std::string();
}

}  // namespace quorvane
