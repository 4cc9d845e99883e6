#include "media/error_wording.h"

#include <algorithm>
#include <vector>
#include <cerrno>

#include "common/ascii.h"
#include "common/child_process.h"
#include "common/user_facing_failure.h"
#include "common/validation_error.h"

namespace quorvane {
namespace {

// The phrases are ASCII, and no other character lower-cases into one of their letters.
std::string clean(std::string_view text) { return to_lower_ascii(without_colour_sequences(text)); }

struct Rule {
  std::vector<std::string_view> phrases;
  std::string_view sentence;
};

constexpr std::string_view DISK_FULL = "The disk is full. Free some space, then try again.";

// Today's failures first, so that their own sentences win over the broad
// phrases of the older rules ("sign in to confirm your age" is no bot check).
const std::vector<Rule> RULES = {
    {{"confirm your age", "age-restricted", "inappropriate for some users"},
     "YouTube shows that video only to signed-in adults, so Quorvane cannot save it."},
    {{"members-only", "join this channel"},
     "That video is only for the channel's members, so Quorvane cannot save it."},
    {{"not made this video available in your country", "geo restrict"},
     "YouTube does not offer that video in your country."},
    {{"http error 429", "rate-limit", "too many requests", "captcha"},
     "YouTube is limiting requests from this computer. Wait up to an hour, then try again."},
    {{"premieres in", "this live event will begin"}, LIVE_REFUSAL},
    {{"drm protected", "drm-protected"}, "That video is protected against copying, so Quorvane cannot save it."},
    {{"no such option", "no supported javascript runtime"}, ENGINE_OUT_OF_DATE},
    // No network, a slow one, a proxy in the way: no quality or link would help.
    {{"name or service not known", "failed to resolve", "temporary failure in name resolution",
      "network is unreachable", "connection refused", "connection reset", "timed out", "unable to download webpage",
      "unable to download api page", "certificate verify failed", "proxy"},
     NO_CONNECTION},
    {{"sign in to confirm", "not a bot"},
     "YouTube asked for a sign-in check. Try again in a few minutes or update Quorvane's "
     "downloader engine."},
    {{"private video"},
     "That video is private and cannot be downloaded without its owner's access."},
    {{"video unavailable", "not available"},
     "That video is unavailable in this location or has been removed."},
    {{"copyright"}, "YouTube has restricted that video, so Quorvane cannot save it."},
    // The engine's own report of a full disk is this machine's failure, not YouTube's.
    {{"no space left on device", "disk quota exceeded"}, DISK_FULL},
};

constexpr std::string_view FALLBACK =
    "YouTube did not provide a downloadable file for that selection. Try another quality or link.";

bool holds_any(const std::string& text, const std::vector<std::string_view>& phrases) {
  return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view phrase) {
    return text.find(phrase) != std::string::npos;
  });
}

}  // namespace

std::string friendly_error(std::string_view message) {
  const std::string text = clean(message);
  for (const Rule& rule : RULES) {
    if (holds_any(text, rule.phrases)) return std::string(rule.sentence);
  }
  return std::string(FALLBACK);
}

bool announces_upcoming_stream(std::string_view message) {
  return friendly_error(message) == LIVE_REFUSAL;
}

bool is_old_engine_symptom(std::string_view message) {
  const std::string text = clean(message);
  return text.find("requested format is not available") != std::string::npos ||
         text.find("http error 403") != std::string::npos;
}

std::string friendly_error(const std::exception& error) { return friendly_error(error.what()); }

std::string local_failure_sentence(const std::system_error& error) {
  const std::error_condition condition = error.code().default_error_condition();
  if (condition == std::errc::no_space_on_device || condition.value() == EDQUOT) return std::string(DISK_FULL);
  if (condition == std::errc::permission_denied || condition == std::errc::operation_not_permitted ||
      condition == std::errc::read_only_file_system) {
    return "Quorvane may not write to its folders. Check the permissions of Downloads / Quorvane, then try again.";
  }
  if (condition == std::errc::too_many_files_open || condition == std::errc::too_many_files_open_in_system) {
    return "Quorvane has too much open at once. Wait for a download to finish, then try again.";
  }
  return "Quorvane could not write to the disk. Try again.";
}

std::string download_failure_sentence(const std::exception& error) {
  if (dynamic_cast<const UserFacingFailure*>(&error) || dynamic_cast<const ValidationError*>(&error)) {
    return error.what();
  }
  if (dynamic_cast<const StoppingError*>(&error)) return "Quorvane was stopping, so the download did not start.";
  if (const auto* local = dynamic_cast<const std::system_error*>(&error)) return local_failure_sentence(*local);
  return friendly_error(error);
}

}  // namespace quorvane
