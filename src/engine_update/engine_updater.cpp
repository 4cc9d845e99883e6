#include "engine_update/engine_updater.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "common/sentences.h"
#include "engine/engine_profile.h"
#include "engine_update/engine_version.h"
#include "engine_update/file_digest.h"
#include "engine_update/older_releases.h"
#include "engine_update/release_fetch.h"
#include "engine_update/release_form.h"
#include "engine_update/release_key.h"
#include "engine_update/release_signature.h"
#include "engine_update/runtime_engine.h"
#include "engine_update/work_folder.h"
#include "processes/child_process.h"
#include "processes/executable_search.h"

namespace quorvane {
namespace fs = std::filesystem;
namespace {

constexpr std::uint64_t SMALL_BYTES = 1024 * 1024;  // the sums and their signature are a few KB
constexpr std::uint64_t MAX_KEY_BYTES = 1024 * 1024;

std::string environment_or(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

// A whole number of at most `digits` digits from the environment, else `fallback`.
std::uint64_t number_or(const char* name, std::size_t digits, std::uint64_t fallback) {
  const std::string text = environment_or(name, "");
  if (text.empty() || text.size() > digits || text.find_first_not_of("0123456789") != std::string::npos) {
    return fallback;
  }
  return std::stoull(text);
}


struct VersionAnswer {
  enum class How { Answered, TimedOut, Failed } how = How::Failed;
  std::string first_line;
};

// The first line `command` (one that asks for --version) prints, within
// `limit`; the child and whatever it started are ended at the limit.
VersionAnswer version_of(const std::vector<std::string>& command, std::chrono::seconds limit,
                         ChildProcesses& children) {
  VersionAnswer answer;
  ChildOutput output;
  output.max_collected = 4096;
  output.time_limit = limit;
  try {
    const ChildResult result = children.run(command, output);
    answer.first_line = result.output.substr(0, result.output.find('\n'));
    std::erase(answer.first_line, '\r');
    if (result.stopped_by == ChildLimit::Time) {
      answer.how = VersionAnswer::How::TimedOut;
    } else if (result.exit_status == 0) {
      answer.how = VersionAnswer::How::Answered;
    }
  } catch (const std::system_error&) {
    // Not startable: it does not run here.
  }
  return answer;
}

// The installed engine's version, or "" when it gives none in time.
std::string installed_version(const fs::path& engine, std::chrono::seconds limit, ChildProcesses& children) {
  const VersionAnswer answer = version_of({engine.string(), "--version"}, limit, children);
  return answer.how == VersionAnswer::How::Answered && is_engine_version(answer.first_line) ? answer.first_line : "";
}

// The sum published for `asset` in the text of SHA2-256SUMS ("<hex>  name"
// or "<hex> *name"), lower-cased; "" when there is no good one.
std::string published_sum(const std::string& sums, const std::string& asset) {
  std::istringstream in(sums);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string sum, name;
    if (!(fields >> sum >> name) || (name != asset && name != "*" + asset)) continue;
    for (char& c : sum) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const std::regex HEX("[0-9a-f]{64}");
    return std::regex_match(sum, HEX) ? sum : "";
  }
  return "";
}

// The release's version when the address the sums came from names it, as
// the engine's own channel does once "latest" has been redirected
// (".../download/2026.08.19/SHA2-256SUMS"); "" otherwise. Only a hint: what
// is put in place is judged by its own --version.
std::string version_in_address(const std::string& url) {
  static const std::regex NAMED(".*/download/([0-9.]+)/SHA2-256SUMS");
  std::smatch match;
  if (!std::regex_match(url, match, NAMED) || !is_engine_version(match[1].str())) return "";
  return match[1].str();
}

// At most `limit` bytes of `file`; "" when it cannot be read.
std::string read_small_file(const fs::path& file, std::uint64_t limit) {
  std::ifstream in(file, std::ios::binary);
  std::string text(limit, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

bool is_executable_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

UpdateChannel channel_from_environment() {
  UpdateChannel channel;
  channel.releases =
      environment_or("QUORVANE_ENGINE_RELEASES", "https://github.com/yt-dlp/yt-dlp/releases/latest/download");
  channel.asset = environment_or("QUORVANE_ENGINE_ASSET", default_release_asset());
  const std::string key_file = environment_or("QUORVANE_ENGINE_KEY", "");
  channel.armored_key = key_file.empty() ? std::string(ENGINE_RELEASE_KEY) : read_small_file(key_file, MAX_KEY_BYTES);
  channel.max_bytes = number_or("QUORVANE_ENGINE_MAX_BYTES", 12, channel.max_bytes);
  channel.version_limit = std::chrono::seconds(number_or("QUORVANE_ENGINE_VERSION_SECONDS", 4, 20));
  return channel;
}

UpdateOutcome update_engine(const UpdateRequest& request, const UpdateChannel& channel, ChildProcesses& children,
                            const FetchingHook& fetching) {
  // Quorvane's own copy first, as the engine search finds it.
  const fs::path own = runtime_engine_path(request.runtime_folder);
  const bool has_own = is_executable_file(own);
  std::optional<fs::path> installed = has_own ? std::optional(own) : request.engine_in_use;
  std::string current;
  if (request.installed_version) {
    current = is_engine_version(*request.installed_version) ? *request.installed_version : "";
  } else if (installed) {
    current = installed_version(*installed, channel.version_limit, children);
  }
  const bool current_enough = engine_version_at_least(current, MINIMUM_ENGINE_VERSION);
  // An engine Quorvane did not install is never replaced, only outgrown.
  if (current_enough && (request.when == UpdateWhen::BelowMinimum || !has_own)) {
    return {.result = UpdateOutcome::Result::Current, .version = current, .sentence = ""};
  }

  UpdateOutcome outcome;
  const auto refuse = [&](std::string why) {
    outcome.result = UpdateOutcome::Result::Refused;
    outcome.version = current;
    // Without any engine there is none to keep.
    outcome.sentence = why +
                       (installed ? std::string(sentences::KEEPING_ENGINE) + (current.empty() ? "" : " (" + current + ")")
                                  : std::string(sentences::NO_ENGINE_YET)) +
                       ".";
    return outcome;
  };

  std::optional<WorkFolder> work;
  try {
    work.emplace(request.runtime_folder, ".update.");
  } catch (const fs::filesystem_error&) {
    return refuse(std::string(sentences::ENGINE_NOT_PLACED));
  }
  const fs::path sums = work->path() / "SHA2-256SUMS", signature = work->path() / "SHA2-256SUMS.sig";
  const FetchResult sums_fetch =
      fetch_to_file(channel.releases + "/SHA2-256SUMS", sums, {SMALL_BYTES, channel.small_fetch_limit});
  if (sums_fetch.outcome == FetchOutcome::Unreachable)
    return refuse(std::string(sentences::ENGINE_CHANNEL_UNREACHABLE));
  if (sums_fetch.outcome == FetchOutcome::TooLarge) {
    return refuse(std::string(sentences::ENGINE_SUMS_LARGER_THAN) + size_text(SMALL_BYTES));
  }
  // The sums come from the same server as the file: only the signature ties
  // them to the engine's own release. It is checked on every machine, with
  // nothing taken from PATH.
  const std::string sums_text = read_small_file(sums, SMALL_BYTES);
  if (fetch_to_file(channel.releases + "/SHA2-256SUMS.sig", signature, {SMALL_BYTES, channel.small_fetch_limit})
              .outcome != FetchOutcome::Fetched ||
      !signature_is_good(sums_text, read_small_file(signature, SMALL_BYTES), channel.armored_key)) {
    return refuse(std::string(sentences::ENGINE_BAD_SIGNATURE));
  }
  const std::string expected = published_sum(sums_text, channel.asset);
  if (expected.empty()) return refuse(std::string(sentences::ENGINE_WRONG_SUM));
  const std::string floor = current_enough ? current : std::string(MINIMUM_ENGINE_VERSION);
  const auto older_than_floor = [&](const std::string& version) {
    return refuse(std::string(sentences::ENGINE_DOWNLOAD_IS) + version + ", older than " + floor);
  };

  // Already the newest: known from the channel's address, or the same file.
  const std::string named = version_in_address(sums_fetch.final_url);
  if (current_enough && ((!named.empty() && engine_version_at_least(current, named)) ||
                         installed_release_sum(request.runtime_folder) == expected || file_sha256(own) == expected)) {
    outcome.result = UpdateOutcome::Result::Current;
    outcome.version = current;
    return outcome;
  }
  // A release already found older is known by its sum: not fetched again.
  if (const auto older = remembered_older_release(request.runtime_folder, expected);
      older && !engine_version_at_least(*older, floor)) {
    return older_than_floor(*older);
  }

  if (fetching) fetching(named);
  const fs::path fetched = work->path() / channel.asset;
  switch (fetch_to_file(channel.releases + "/" + channel.asset, fetched, {channel.max_bytes, channel.fetch_limit})
              .outcome) {
    case FetchOutcome::Unreachable:
      return refuse(std::string(sentences::ENGINE_CHANNEL_UNREACHABLE));
    case FetchOutcome::TooLarge:
      return refuse(std::string(sentences::ENGINE_LARGER_THAN) + size_text(channel.max_bytes));
    case FetchOutcome::Fetched:
      break;
  }
  if (file_sha256(fetched) != expected) return refuse(std::string(sentences::ENGINE_WRONG_SUM));

  std::optional<PreparedEngine> prepared;
  try {
    prepared = prepare_release(fetched, channel.asset, work->path() / "release", channel.unpack);
  } catch (const UnpackError&) {
    return refuse(std::string(sentences::ENGINE_NOT_UNPACKED));
  } catch (const fs::filesystem_error&) {
    return refuse(std::string(sentences::ENGINE_NOT_PLACED));
  }
  // A one-file zip runs on python3 from PATH: the one found here is the one
  // its starter names, so what is checked is what will run.
  std::vector<std::string> version_command = prepared->version_command;
  if (version_command.front().find('/') == std::string::npos) {
    const auto found = find_executable(version_command.front(), path_folders(request.path_variable));
    if (!found) return refuse(std::string(sentences::ENGINE_DOES_NOT_RUN));
    version_command.front() = found->string();
  }
  const VersionAnswer answer = version_of(version_command, channel.version_limit, children);
  if (answer.how == VersionAnswer::How::TimedOut) {
    return refuse(std::string(sentences::ENGINE_NO_VERSION_WITHIN) + std::to_string(channel.version_limit.count()) +
                  " s");
  }
  if (answer.how == VersionAnswer::How::Failed) return refuse(std::string(sentences::ENGINE_DOES_NOT_RUN));
  if (!is_engine_version(answer.first_line)) return refuse(std::string(sentences::ENGINE_UNREADABLE_VERSION));
  if (!engine_version_at_least(answer.first_line, floor)) {
    try {
      remember_older_release(request.runtime_folder, expected, answer.first_line,
                             request.runtime_folder / (".older-releases" + work->path().extension().string()));
    } catch (const std::system_error&) {
      // Not remembered: the next check fetches it again, and refuses it again.
    }
    return older_than_floor(answer.first_line);
  }
  // The same version in other bytes (another build of it, as for this
  // system's form) is put in place too: the sums then say it is current.
  try {
    record_release_sum(prepared->folder, expected);
    install_runtime_folder(request.runtime_folder, prepared->folder, prepared->program, answer.first_line,
                           [&](const fs::path& placed) {
                             finish_placed_release(*prepared, placed, version_command.front());
                             // Its starter, as the engine's path will start it.
                             const VersionAnswer again =
                                 version_of({(placed / prepared->program).string(), "--version"},
                                            channel.version_limit, children);
                             if (again.how != VersionAnswer::How::Answered || again.first_line != answer.first_line) {
                               throw fs::filesystem_error("the placed engine does not answer", placed,
                                                          std::make_error_code(std::errc::no_such_file_or_directory));
                             }
                           });
  } catch (const fs::filesystem_error&) {
    return refuse(std::string(sentences::ENGINE_NOT_PLACED));
  }
  outcome.result = UpdateOutcome::Result::Updated;
  outcome.version = answer.first_line;
  outcome.sentence = std::string(sentences::ENGINE_NOW) + answer.first_line + ".";
  outcome.engine = own;
  return outcome;
}

}  // namespace quorvane
