#include "media/error_wording.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "common/ascii.h"
#include "common/child_process.h"
#include "common/sentences.h"

namespace quorvane {
namespace {

using namespace sentences;

// The phrases are ASCII, and no other character lower-cases into one of their letters.
std::string clean(std::string_view text) { return to_lower_ascii(without_colour_sequences(text)); }

struct Rule {
  std::vector<std::string_view> phrases;
  Sentence sentence;
};

// Today's failures first, so that their own sentences win over the broad
// phrases of the older rules ("sign in to confirm your age" is no bot check).
const std::vector<Rule> RULES = {
    {{"confirm your age", "age-restricted", "inappropriate for some users"}, AGE_RESTRICTED},
    {{"members-only", "join this channel"}, MEMBERS_ONLY},
    {{"not made this video available in your country", "geo restrict"}, NOT_IN_COUNTRY},
    {{"http error 429", "rate-limit", "too many requests", "captcha"}, RATE_LIMITED},
    {{"premieres in", "this live event will begin"}, LIVE},
    {{"drm protected", "drm-protected"}, COPY_PROTECTED},
    {{"no such option", "no supported javascript runtime"}, ENGINE_OUT_OF_DATE},
    // No network, a slow one, a proxy in the way: no quality or link would help.
    {{"name or service not known", "failed to resolve", "temporary failure in name resolution",
      "network is unreachable", "connection refused", "connection reset", "timed out", "unable to download webpage",
      "unable to download api page", "certificate verify failed", "proxy"},
     NO_CONNECTION},
    {{"sign in to confirm", "not a bot"}, SIGN_IN_CHECK},
    {{"private video"}, PRIVATE_VIDEO},
    {{"video unavailable", "not available"}, VIDEO_UNAVAILABLE},
    {{"copyright"}, COPYRIGHT},
    // The engine's own report of a full disk is this machine's failure, not YouTube's.
    {{"no space left on device", "disk quota exceeded"}, DISK_FULL},
};

bool holds_any(const std::string& text, const std::vector<std::string_view>& phrases) {
  return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view phrase) {
    return text.find(phrase) != std::string::npos;
  });
}

}  // namespace

Failure engine_failure(std::string_view message) {
  const std::string text = clean(message);
  for (const Rule& rule : RULES) {
    if (holds_any(text, rule.phrases)) return rule.sentence;
  }
  return NO_DOWNLOADABLE_FILE;
}

bool announces_upcoming_stream(std::string_view message) {
  return engine_failure(message).kind == FailureKind::Live;
}

bool is_old_engine_symptom(std::string_view message) {
  const std::string text = clean(message);
  return text.find("requested format is not available") != std::string::npos ||
         text.find("http error 403") != std::string::npos;
}

Failure local_failure(const std::system_error& error) {
  const std::error_condition condition = error.code().default_error_condition();
  if (condition == std::errc::no_space_on_device || condition.value() == EDQUOT) return DISK_FULL;
  if (condition == std::errc::permission_denied || condition == std::errc::operation_not_permitted ||
      condition == std::errc::read_only_file_system) {
    return FOLDER_NOT_WRITABLE;
  }
  if (condition == std::errc::too_many_files_open || condition == std::errc::too_many_files_open_in_system ||
      condition == std::errc::resource_unavailable_try_again) {
    return TOO_MUCH_OPEN;
  }
  return DISK_WRITE_FAILED;
}

Failure failure_of(const std::exception& error) {
  if (const auto* failure = dynamic_cast<const FailureError*>(&error)) return failure->failure();
  if (dynamic_cast<const StoppingError*>(&error)) return STOPPED_BEFORE_START;
  if (const auto* local = dynamic_cast<const std::system_error*>(&error)) return local_failure(*local);
  if (dynamic_cast<const EngineError*>(&error)) return engine_failure(error.what());
  return INTERNAL;
}

}  // namespace quorvane
