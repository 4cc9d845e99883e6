#include "api/sign_in_routes.h"

#include <algorithm>
#include <system_error>

#include "common/sentences.h"

namespace quorvane {
namespace {

Json using_json(const std::optional<SignInChoice>& choice) {
  if (!choice) return Json();
  return Json{{"browser", choice->browser}, {"profile", choice->profile}};
}

Json browsers_json(const std::vector<BrowserProfiles>& found) {
  Json browsers = Json::array();
  for (const BrowserProfiles& browser : found) {
    browsers.push_back(Json{{"browser", browser.browser}, {"name", browser.name}, {"profiles", browser.profiles}});
  }
  return browsers;
}

// The request's choice, as detection lists it; nothing for {"browser": null}.
std::optional<SignInChoice> checked_choice(const Json& body, const std::vector<BrowserProfiles>& found) {
  if (!body.contains("browser")) throw FailureError(sentences::INVALID_REQUEST);
  const Json& browser = body["browser"];
  if (browser.is_null()) return std::nullopt;
  if (!browser.is_string()) throw FailureError(sentences::INVALID_REQUEST);
  const auto listed = std::find_if(found.begin(), found.end(), [&](const BrowserProfiles& candidate) {
    return candidate.browser == browser.get<std::string>();
  });
  if (listed == found.end()) throw FailureError(sentences::UNKNOWN_SIGN_IN_BROWSER);
  const Json profile = body.contains("profile") ? body["profile"] : Json();
  if (!profile.is_string()) throw FailureError(sentences::UNKNOWN_SIGN_IN_PROFILE);
  SignInChoice choice{listed->browser, profile.get<std::string>()};
  if (!is_listed(choice, found)) throw FailureError(sentences::UNKNOWN_SIGN_IN_PROFILE);
  return choice;
}

}  // namespace

Response sign_in_route(const Request&, Services& services) {
  return {200, Json{{"using", using_json(services.settings.current().sign_in)},
                    {"browsers", browsers_json(find_browser_profiles(services.browser_places))}}};
}

Response choose_sign_in_route(const Request& request, Services& services) {
  const std::optional<SignInChoice> chosen =
      checked_choice(request.body, find_browser_profiles(services.browser_places));
  Settings now;
  try {
    now = services.settings.change([&](Settings& settings) { settings.sign_in = chosen; });
  } catch (const std::system_error&) {
    throw FailureError(sentences::SETTINGS_NOT_SAVED);
  }
  if (services.sign_in_changed) services.sign_in_changed();
  return {200, Json{{"using", using_json(now.sign_in)}}};
}

}  // namespace quorvane
