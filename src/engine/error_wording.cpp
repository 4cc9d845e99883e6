#include "engine/error_wording.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "common/ascii.h"
#include "common/child_process.h"
#include "common/sentences.h"

namespace quorvane {
namespace {

using namespace sentences;
using Phrases = std::vector<std::string_view>;

// The phrases are ASCII, and no other character lower-cases into one of their letters.
std::string clean(std::string_view text) { return to_lower_ascii(without_colour_sequences(text)); }

bool holds_any(std::string_view text, const Phrases& phrases) {
  return std::any_of(phrases.begin(), phrases.end(),
                     [&](std::string_view phrase) { return text.find(phrase) != std::string_view::npos; });
}

// One failure's texts, cleaned, and what else is known about the run.
struct Reading {
  std::string error;
  std::string warnings;
  std::string download_folder;  // cleaned, without a trailing "/"; "" when unknown
  HostSystem system;
};

// A row reads the failure and either names its sentence or passes.
using Row = std::optional<Sentence> (*)(const Reading&);

std::optional<Sentence> restricted_by_copyright(const Reading& reading) {
  if (holds_any(reading.error, {"copyright claim", "copyright grounds"})) return COPYRIGHT;
  return std::nullopt;
}

std::optional<Sentence> network_blocked(const Reading& reading) {
  if (holds_any(reading.error, {"your ip is likely being blocked", "all player responses are invalid"})) {
    return NETWORK_BLOCKED;
  }
  return std::nullopt;
}

// No format left: the warnings before it say why, if anything does. An
// engine that could not pass YouTube's check drops most formats; otherwise
// the chosen one is gone.
std::optional<Sentence> no_format_left(const Reading& reading) {
  if (!holds_any(reading.error, {"requested format is not available", "only images are available"})) {
    return std::nullopt;
  }
  if (holds_any(reading.warnings, {"n challenge solving failed", "signature solving failed",
                                   "no supported javascript runtime", "remote component"})) {
    return CHECK_NOT_SOLVED;
  }
  // "This video is DRM protected and only images are available for download."
  if (holds_any(reading.warnings, {"drm protected"}) || holds_any(reading.error, {"drm protected", "drm-protected"})) {
    return COPY_PROTECTED;
  }
  return QUALITY_GONE;
}

// True when `text` names, in Python's quotes, the folder or a path in it.
bool names_path_in(std::string_view text, const std::string& folder) {
  if (folder.empty()) return false;
  for (const char quote : {'\'', '"'}) {
    for (const char after : {'/', quote}) {
      if (text.find(quote + folder + after) != std::string_view::npos) return true;
    }
  }
  return false;
}

// "[Errno 1] Operation not permitted: '/Users/ann/Downloads/Quorvane/x.mp4'":
// the engine may not write where its files go. Elsewhere (its temporary
// folder, ffmpeg) the same words mean something else, left to later rows.
std::optional<Sentence> refused_write(const Reading& reading) {
  for (const std::string_view phrase : {"operation not permitted", "permission denied"}) {
    for (std::size_t at = reading.error.find(phrase); at != std::string::npos;
         at = reading.error.find(phrase, at + phrase.size())) {
      const std::size_t line_end = reading.error.find('\n', at);
      const std::string_view rest = std::string_view(reading.error).substr(at, line_end - at);
      if (names_path_in(rest, reading.download_folder)) {
        return reading.system == HostSystem::MacOS ? DOWNLOADS_NOT_ALLOWED : FOLDER_NOT_WRITABLE;
      }
    }
  }
  return std::nullopt;
}

// "HTTP Error 404: Not Found": YouTube answered, so the network is not to
// blame, whatever else the text says.
std::optional<Sentence> http_answer(const Reading& reading) {
  constexpr std::string_view MARK = "http error ";
  const std::size_t at = reading.error.find(MARK);
  if (at == std::string::npos) return std::nullopt;
  const std::string_view digits = std::string_view(reading.error).substr(at + MARK.size(), 3);
  if (digits.size() != 3 || !std::all_of(digits.begin(), digits.end(), is_ascii_digit)) return std::nullopt;
  const int status = (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0');
  switch (status) {
    case 404:
    case 410: return VIDEO_UNAVAILABLE;
    case 429: return RATE_LIMITED;
    case 401:
    case 403: return DOWNLOAD_REFUSED;
    default: return NO_DOWNLOADABLE_FILE;
  }
}

struct Rule {
  Phrases phrases;
  Sentence sentence;
};

// Earlier failures, in their own order: those the engine words today first,
// so that their sentences win over the broad phrases after them ("sign in to
// confirm your age" is no bot check).
const std::vector<Rule> ERROR_RULES = {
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

std::optional<Sentence> earlier_rules(const Reading& reading) {
  for (const Rule& rule : ERROR_RULES) {
    if (holds_any(reading.error, rule.phrases)) return rule.sentence;
  }
  return std::nullopt;
}

// Only for an error that named nothing known: a warning can still say why
// the engine got nothing. Warnings about anything else (a slow answer
// retried, say) never decide.
std::optional<Sentence> explaining_warnings(const Reading& reading) {
  if (holds_any(reading.warnings, {"no supported javascript runtime"})) return ENGINE_OUT_OF_DATE;
  if (holds_any(reading.warnings, {"n challenge solving failed", "signature solving failed", "remote component"})) {
    return CHECK_NOT_SOLVED;
  }
  return std::nullopt;
}

// First match wins.
constexpr Row ROWS[] = {
    restricted_by_copyright, network_blocked, no_format_left, refused_write, http_answer, earlier_rules,
    explaining_warnings,
};

std::string folder_for_reading(std::string_view folder) {
  std::string cleaned = to_lower_ascii(folder);
  while (cleaned.size() > 1 && cleaned.back() == '/') cleaned.pop_back();
  return cleaned;
}

}  // namespace

Failure engine_failure(const EngineReport& report, const WordingContext& context) {
  const Reading reading{clean(report.error), clean(report.warnings), folder_for_reading(context.download_folder),
                        context.system};
  for (const Row row : ROWS) {
    if (const std::optional<Sentence> sentence = row(reading)) return *sentence;
  }
  return NO_DOWNLOADABLE_FILE;
}

Failure engine_failure(std::string_view error) { return engine_failure(EngineReport{std::string(error), {}}); }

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

Failure failure_of(const std::exception& error, const WordingContext& context) {
  if (const auto* failure = dynamic_cast<const FailureError*>(&error)) return failure->failure();
  if (dynamic_cast<const StoppingError*>(&error)) return STOPPED_BEFORE_START;
  if (const auto* local = dynamic_cast<const std::system_error*>(&error)) return local_failure(*local);
  if (const auto* engine = dynamic_cast<const EngineError*>(&error)) return engine_failure(engine->report(), context);
  return INTERNAL;
}

}  // namespace quorvane
