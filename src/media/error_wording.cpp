#include "media/error_wording.h"

#include <array>
#include <cerrno>

#include "common/ascii.h"
#include "common/child_process.h"
#include "common/user_facing_failure.h"

namespace quorvane {
namespace {

// Drops every ESC "[" [0-9;]* "m" and lower-cases ASCII letters (the phrases
// are ASCII, and no other character lower-cases into one of their letters).
std::string clean(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';')) ++j;
      if (j < text.size() && text[j] == 'm') {
        i = j;
        continue;
      }
    }
    out += ascii_lower(text[i]);
  }
  return out;
}

struct Rule {
  std::array<std::string_view, 2> phrases;  // an empty one is unused
  std::string_view sentence;
};

constexpr std::string_view DISK_FULL = "The disk is full. Free some space, then try again.";

const std::array<Rule, 5> RULES = {{
    {{"sign in to confirm", "not a bot"},
     "YouTube asked for a sign-in check. Try again in a few minutes or update Quorvane's "
     "downloader engine."},
    {{"private video", ""},
     "That video is private and cannot be downloaded without its owner's access."},
    {{"video unavailable", "not available"},
     "That video is unavailable in this location or has been removed."},
    {{"copyright", ""}, "YouTube has restricted that video, so Quorvane cannot save it."},
    // The engine's own report of a full disk is this machine's failure, not YouTube's.
    {{"no space left on device", "disk quota exceeded"}, DISK_FULL},
}};

constexpr std::string_view FALLBACK =
    "YouTube did not provide a downloadable file for that selection. Try another quality or link.";

}  // namespace

std::string friendly_error(std::string_view message) {
  const std::string text = clean(message);
  for (const Rule& rule : RULES) {
    for (const std::string_view phrase : rule.phrases) {
      if (!phrase.empty() && text.find(phrase) != std::string::npos) return std::string(rule.sentence);
    }
  }
  return std::string(FALLBACK);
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
  if (dynamic_cast<const UserFacingFailure*>(&error)) return error.what();
  if (dynamic_cast<const StoppingError*>(&error)) return "Quorvane was stopping, so the download did not start.";
  if (const auto* local = dynamic_cast<const std::system_error*>(&error)) return local_failure_sentence(*local);
  return friendly_error(error);
}

}  // namespace quorvane
