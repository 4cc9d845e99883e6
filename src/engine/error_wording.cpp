#include "engine/error_wording.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "common/ascii.h"
#include "common/sentences.h"
#include "processes/child_process.h"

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

// One of Quorvane's folders, as the engine's paths are compared with it:
// cleaned, without a trailing "/", as given and with its links resolved
// (the engine makes paths absolute from its physical working folder).
struct OwnFolder {
  enum Which { Download, Partial, Support } which;
  std::string given;
  std::vector<std::string> forms;
};

// One failure's texts, cleaned, and what else is known about the run.
struct Reading {
  std::string error;           // without cookie_errors' lines
  std::string cookie_errors;   // the error lines of cookies the engine went on without
  std::string warnings;
  std::vector<OwnFolder> folders;  // the ones known, in the order a path is blamed on them
  std::string working_folder;      // cleaned; "" when unknown
  HostSystem system;
  const WordingContext& context;
};

// A row reads the failure and either names its sentence or passes.
using Row = std::optional<Failure> (*)(const Reading&);

// The sentence with the browser's name in it, "your browser" when none is known.
Failure naming_browser(const Sentence& sentence, std::string_view browser) {
  const std::string_view name = browser.empty() ? YOUR_BROWSER : browser;
  std::string text;
  std::string_view rest = sentence.text;
  for (std::size_t at = rest.find(BROWSER); at != std::string_view::npos; at = rest.find(BROWSER)) {
    text.append(rest.substr(0, at)).append(name);
    rest.remove_prefix(at + BROWSER.size());
  }
  text.append(rest);
  return Failure{sentence.kind, std::move(text)};
}

// The engine's own words (yt_dlp/cookies.py) when it cannot read the cookies
// of the browser it was given come in two sorts. A store it cannot find or
// open stops it before YouTube is asked anything: whatever else the error
// says follows from that, so this row comes first (a store in a folder of
// Quorvane's is still the browser's).
std::optional<Failure> cookie_store_failure(const Reading& reading) {
  const std::string_view error = reading.error;
  const std::string_view browser = reading.context.sign_in_browser;
  const bool refused = holds_any(error, {"operation not permitted", "permission denied"});
  // "[Errno 1] Operation not permitted: '~/Library/Containers/com.apple.Safari/.../Cookies.binarycookies'";
  // macOS hides the file itself from an app without the access, so it can
  // read as not found too.
  if ((refused && holds_any(error, {"cookies.binarycookies"})) ||
      (reading.system == HostSystem::MacOS && holds_any(error, {"could not find safari cookies database"}))) {
    return COOKIES_NEED_DISK_ACCESS;
  }
  // 'could not find chromium cookies database in "/home/ann/.config/chromium/Work"'.
  if (holds_any(error, {"cookies database in", "could not find safari cookies database",
                        "safari cookies database not found"})) {
    return naming_browser(COOKIES_NOT_FOUND, browser);
  }
  if (holds_any(error, {"file is not a database", "database disk image is malformed",
                        "could not copy chrome cookie database"}) ||
      ((refused || holds_any(error, {"input/output error"})) &&
       holds_any(error, {"cookies.sqlite", "/cookies'", "/cookies\""}))) {
    return naming_browser(COOKIES_UNREADABLE, browser);
  }
  return std::nullopt;
}

// The other sort it reports, as errors or warnings, and goes on without the
// cookies: signed out, it then meets YouTube's sign-in wall, which these
// explain; a failure of anything else (the network, say) is not theirs.
enum class LeftOut { None, TooNew, NoKey, Unreadable };

LeftOut left_out(std::string_view text) {
  // A Firefox store of a newer schema than the engine knows; a Chromium
  // cookie encrypted in a newer way ("v20").
  if (holds_any(text, {"unsupported firefox cookies database version", "unknown cookie version"})) {
    return LeftOut::TooNew;
  }
  // The key to a Chromium-family store: on Linux in a keyring (the GNOME one
  // through the secretstorage module, KWallet through kwallet-query), on
  // macOS the Keychain item macOS asks for.
  if (holds_any(text, {"secretstorage", "failed to read from keyring", "kwallet", "networkwallet",
                       "find-generic-password", "no key found", "failed to decrypt", "could not be decrypted"})) {
    return LeftOut::NoKey;
  }
  if (holds_any(text, {"without sqlite3 support"})) return LeftOut::Unreadable;
  return LeftOut::None;
}

std::optional<Failure> cookies_left_out(const Reading& reading) {
  LeftOut why = left_out(reading.cookie_errors);
  if (why == LeftOut::None) why = left_out(reading.warnings);
  const std::string_view browser = reading.context.sign_in_browser;
  switch (why) {
    case LeftOut::TooNew: return naming_browser(COOKIES_TOO_NEW, browser);
    case LeftOut::NoKey:
      return naming_browser(reading.system == HostSystem::MacOS ? COOKIES_KEYCHAIN_REFUSED : COOKIES_KEYRING_CLOSED,
                            browser);
    case LeftOut::Unreadable: return naming_browser(COOKIES_UNREADABLE, browser);
    case LeftOut::None: break;
  }
  return std::nullopt;
}

// The error's lines apart from those of cookies the engine went on without
// ("secretstorage not available as ..."), which would read as other
// failures ("not available"): the error, then those lines.
std::pair<std::string, std::string> apart_from_cookie_errors(std::string_view error) {
  std::string rest, cookie_errors;
  for (std::size_t start = 0; start < error.size();) {
    const std::size_t end = std::min(error.find('\n', start), error.size());
    const std::string_view line = error.substr(start, end - start);
    std::string& into = left_out(line) == LeftOut::None ? rest : cookie_errors;
    if (!into.empty()) into += '\n';
    into += line;
    start = end + 1;
  }
  return {std::move(rest), std::move(cookie_errors)};
}

std::optional<Failure> restricted_by_copyright(const Reading& reading) {
  if (holds_any(reading.error, {"copyright claim", "copyright grounds"})) return COPYRIGHT;
  return std::nullopt;
}

std::optional<Failure> network_blocked(const Reading& reading) {
  if (holds_any(reading.error, {"your ip is likely being blocked", "all player responses are invalid"})) {
    return NETWORK_BLOCKED;
  }
  return std::nullopt;
}

// No format left: the warnings before it say why, if anything does. An
// engine that could not pass YouTube's check drops most formats, and so
// does one YouTube holds formats back from (streams only its own player
// reads, or addresses that need a token the engine lacks); otherwise the
// chosen one is gone.
std::optional<Failure> no_format_left(const Reading& reading) {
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
  // "Some tv client https formats have been skipped as they are missing a URL. YouTube may have enabled the
  // SABR-only streaming experiment ...", "ios client https formats require a GVS PO Token which was not provided".
  if (holds_any(reading.warnings, {"sabr-only", "sabr streaming", "missing a url", "gvs po token", "player po token"})) {
    return FORMATS_WITHHELD;
  }
  return QUALITY_GONE;
}

// What the system said of a file, in Python's words and ffmpeg's: a write
// refused, or a disk that failed.
struct FileFault {
  std::string_view phrase;
  bool disk_failed;
};
constexpr FileFault FILE_FAULTS[] = {{"operation not permitted", false}, {"permission denied", false},
                                     {"read-only file system", false}, {"input/output error", true},
                                     {"i/o error", true}};

// The paths one line names around its phrase at `at`: Python's quoted ones
// after it ("Permission denied: '/a' -> '/b'"; '...' or "..." when the path
// holds a "'"), and ffmpeg's before it ("file:/a.mp4: Permission denied").
std::vector<std::string> named_paths(std::string_view line, std::size_t at) {
  std::vector<std::string> paths;
  for (std::size_t i = at; i < line.size(); ++i) {
    const char quote = line[i];
    if (quote != '\'' && quote != '"') continue;
    std::string path;
    std::size_t j = i + 1;
    for (; j < line.size() && line[j] != quote; ++j) {
      if (line[j] == '\\' && j + 1 < line.size()) ++j;  // \\ and \' as Python escapes them
      path += line[j];
    }
    if (j == line.size()) break;  // unclosed: no path
    paths.push_back(std::move(path));
    i = j;
  }
  const std::size_t file = line.rfind("file:", at);
  if (file != std::string_view::npos && at >= file + 7 && line.substr(at - 2, 2) == ": ") {
    paths.emplace_back(line.substr(file + 5, at - 2 - file - 5));
  }
  return paths;
}

// `path` made absolute and normal, "" when it is relative and the working
// folder is unknown.
std::string placed(const std::string& path, const std::string& working_folder) {
  std::filesystem::path full(path);
  if (full.is_relative()) {
    if (working_folder.empty()) return {};
    full = std::filesystem::path(working_folder) / full;
  }
  std::string text = full.lexically_normal().generic_string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool lies_in(const std::string& path, const OwnFolder& folder) {
  return std::any_of(folder.forms.begin(), folder.forms.end(), [&](const std::string& form) {
    if (form == "/") return path.starts_with('/');
    return path.starts_with(form) && (path.size() == form.size() || path[form.size()] == '/');
  });
}

Failure disk_failed(const OwnFolder& folder) {
  return Failure{FailureKind::LocalFolder,
                 std::string(FOLDER_DISK_FAILED_START) + folder.given + std::string(FOLDER_DISK_FAILED_END)};
}

Failure refused(const OwnFolder& folder, std::string_view phrase, HostSystem system) {
  switch (folder.which) {
    case OwnFolder::Partial: return TEMP_FOLDER_NOT_WRITABLE;
    case OwnFolder::Support: return SUPPORT_FOLDER_NOT_WRITABLE;
    case OwnFolder::Download: break;
  }
  // macOS refuses an app the Downloads folder until the user lets it in; a
  // read-only disk is no question of privacy.
  return system == HostSystem::MacOS && phrase != "read-only file system" ? DOWNLOADS_NOT_ALLOWED
                                                                          : FOLDER_NOT_WRITABLE;
}

// "[Errno 13] Permission denied: '/Users/ann/Downloads/Quorvane/x.mp4'",
// "[Errno 5] Input/output error: './Library/Caches/Quorvane/temp/x.part'":
// the system refused or failed a write in one of Quorvane's folders. A path
// elsewhere (ffmpeg's program, say) is no word about them, and is left to
// later rows; a file error of Python's that names no path at all is still
// this machine's disk.
std::optional<Failure> own_folder_failure(const Reading& reading) {
  const std::string_view error = reading.error;
  for (std::size_t start = 0; start < error.size();) {
    const std::size_t end = std::min(error.find('\n', start), error.size());
    const std::string_view line = error.substr(start, end - start);
    start = end + 1;
    for (const auto& [phrase, failed_disk] : FILE_FAULTS) {
      const std::size_t at = line.find(phrase);
      if (at == std::string_view::npos) continue;
      std::vector<std::string> paths = named_paths(line, at);
      for (std::string& path : paths) path = placed(path, reading.working_folder);
      for (const OwnFolder& folder : reading.folders) {
        if (std::none_of(paths.begin(), paths.end(), [&](const std::string& path) { return lies_in(path, folder); })) {
          continue;
        }
        return failed_disk ? disk_failed(folder) : refused(folder, phrase, reading.system);
      }
      if (failed_disk && paths.empty() && line.find("[errno 5]") != std::string_view::npos) return DISK_WRITE_FAILED;
    }
  }
  return std::nullopt;
}

// "HTTP Error 404: Not Found": YouTube answered, so the network is not to
// blame, whatever else the text says.
std::optional<Failure> http_answer(const Reading& reading) {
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
  // For a failure a sign-in may get past: its sentence when one was in use.
  const Sentence* signed_in = nullptr;
};

// Earlier failures, in their own order: those the engine words today first,
// so that their sentences win over the broad phrases after them ("sign in to
// confirm your age" is no bot check).
const std::vector<Rule> ERROR_RULES = {
    {{"confirm your age", "age-restricted", "inappropriate for some users"}, AGE_RESTRICTED, &SIGNED_IN_AGE_RESTRICTED},
    {{"members-only", "join this channel"}, MEMBERS_ONLY, &SIGNED_IN_MEMBERS_ONLY},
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
    {{"sign in to confirm", "not a bot"}, SIGN_IN_CHECK, &SIGNED_IN_BOT_CHECK},
    {{"private video"}, PRIVATE_VIDEO, &SIGNED_IN_PRIVATE_VIDEO},
    {{"video unavailable", "not available"}, VIDEO_UNAVAILABLE},
    {{"copyright"}, COPYRIGHT},
    // The engine's own report of a full disk is this machine's failure, not YouTube's.
    {{"no space left on device", "disk quota exceeded"}, DISK_FULL},
};

std::optional<Failure> earlier_rules(const Reading& reading) {
  for (const Rule& rule : ERROR_RULES) {
    if (!holds_any(reading.error, rule.phrases)) continue;
    if (rule.signed_in == nullptr) return rule.sentence;
    const std::string& browser = reading.context.sign_in_browser;
    Failure failure = browser.empty() ? Failure(rule.sentence) : naming_browser(*rule.signed_in, browser);
    failure.sign_in_may_help = true;
    return failure;
  }
  return std::nullopt;
}

// Only for an error that named nothing known: a warning can still say why
// the engine got nothing (no runtime, no solver, cookies it could not read).
// Warnings about anything else (a slow answer retried, say) never decide.
std::optional<Failure> explaining_warnings(const Reading& reading) {
  if (holds_any(reading.warnings, {"no supported javascript runtime"})) return ENGINE_OUT_OF_DATE;
  if (holds_any(reading.warnings, {"n challenge solving failed", "signature solving failed", "remote component"})) {
    return CHECK_NOT_SOLVED;
  }
  return cookies_left_out(reading);
}

// A merge or conversion that failed for no reason it named: ffmpeg says only
// "Conversion failed!" of a full disk, and the disk may still be full.
std::optional<Failure> full_disk_behind_postprocessing(const Reading& reading) {
  if (!reading.context.free_space ||
      !holds_any(reading.error, {"postprocessing:", "conversion failed", "error writing trailer",
                                 "av_interleaved_write_frame", "could not write header"})) {
    return std::nullopt;
  }
  for (const OwnFolder& folder : reading.folders) {
    if (folder.which == OwnFolder::Support) continue;  // no media is written there
    const std::optional<FreeSpace> room = reading.context.free_space(folder.given);
    if (room && room->free_bytes < FULL_DISK_MARGIN) return DISK_FULL;
  }
  return std::nullopt;
}

// First match wins.
constexpr Row ROWS[] = {
    cookie_store_failure, restricted_by_copyright, network_blocked, no_format_left, own_folder_failure, http_answer,
    earlier_rules, full_disk_behind_postprocessing, explaining_warnings,
};

std::string cleaned_path(std::string_view path) {
  std::string cleaned = to_lower_ascii(path);
  while (cleaned.size() > 1 && cleaned.back() == '/') cleaned.pop_back();
  return cleaned;
}

std::vector<OwnFolder> own_folders(const WordingContext& context) {
  std::vector<OwnFolder> folders;
  const std::pair<OwnFolder::Which, const std::string*> known[] = {{OwnFolder::Download, &context.download_folder},
                                                                   {OwnFolder::Partial, &context.partial_folder},
                                                                   {OwnFolder::Support, &context.support_folder}};
  for (const auto& [which, given] : known) {
    if (given->empty()) continue;
    OwnFolder folder{which, *given, {cleaned_path(*given)}};
    std::error_code error;
    const std::filesystem::path physical = std::filesystem::weakly_canonical(*given, error);
    if (!error && cleaned_path(physical.string()) != folder.forms.front()) {
      folder.forms.push_back(cleaned_path(physical.string()));
    }
    folders.push_back(std::move(folder));
  }
  return folders;
}

}  // namespace

Failure engine_failure(const EngineReport& report, const WordingContext& context) {
  auto [error, cookie_errors] = apart_from_cookie_errors(clean(report.error));
  const Reading reading{std::move(error),     std::move(cookie_errors), clean(report.warnings),
                        own_folders(context), cleaned_path(context.working_folder), context.system,
                        context};
  for (const Row row : ROWS) {
    std::optional<Failure> failure = row(reading);
    if (!failure) continue;
    // Cookies the engine could not read left it signed out: they, not the
    // wall it then met, are what to fix.
    if (failure->sign_in_may_help) {
      if (std::optional<Failure> cookies = cookies_left_out(reading)) return std::move(*cookies);
    }
    return std::move(*failure);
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
