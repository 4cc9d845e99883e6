#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine_update/zip_unpack.h"

namespace quorvane {

class ChildProcesses;

// Where the engine's releases come from and the limits their checks keep.
struct UpdateChannel {
  std::string releases;     // the folder of the newest release's files
  std::string asset;        // the release file for this system; its name says its form
  UnpackLimits unpack{};    // for a release that is a zip
  std::string armored_key;  // the engine project's key, which must sign SHA2-256SUMS
  std::uint64_t max_bytes = 300ull * 1024 * 1024;
  std::chrono::seconds version_limit{20};  // for each --version
  std::chrono::seconds small_fetch_limit{60};  // the sums and their signature
  std::chrono::seconds fetch_limit{300};  // the release file
};

// The engine's own release channel and this system's release file, with
// what the environment overrides for tests: QUORVANE_ENGINE_RELEASES, QUORVANE_ENGINE_ASSET, QUORVANE_ENGINE_KEY
// (an armored key file), QUORVANE_ENGINE_MAX_BYTES and
// QUORVANE_ENGINE_VERSION_SECONDS (malformed numbers keep the defaults).
UpdateChannel channel_from_environment();

enum class UpdateWhen {
  BelowMinimum,  // only an engine older than MINIMUM_ENGINE_VERSION is replaced (the set-up)
  NewerRelease,  // also when the channel has a newer release than Quorvane's own copy
};

struct UpdateRequest {
  std::filesystem::path runtime_folder;
  std::optional<std::filesystem::path> engine_in_use;  // found on PATH or the like; never changed
  UpdateWhen when = UpdateWhen::BelowMinimum;
  std::string path_variable;  // where the python3 of a one-file release is looked for
  // The version of the engine that would be asked, when already known (the
  // application learnt it at start); asked with --version otherwise.
  std::optional<std::string> installed_version{};
};

struct UpdateOutcome {
  enum class Result { Current, Updated, Refused };
  Result result = Result::Current;
  std::string version;   // Updated: the new version; Current: the installed one, if known
  // Updated and Refused: the one line that says so (a refusal without any
  // engine installed says there is none until one can be fetched)
  std::string sentence;
  std::filesystem::path engine{};  // Updated: the path that now starts the new engine
};

// Called once the release file begins to be fetched, with its version when
// the channel's address names it ("" otherwise).
using FetchingHook = std::function<void(const std::string& version)>;

// Brings the engine's newest release into the runtime folder when `request`
// says it is due, running nothing fetched before the sums' signature (checked
// in this process, against `channel`'s key alone), the file's size (as it
// arrives) and its sum held, and putting it in place only when its --version
// answers in time with a version no older than the installed engine nor
// MINIMUM_ENGINE_VERSION. A release refused as older is remembered by its sum
// and refused again without being fetched. Children run among
// `children`. Any thread; takes as long as the fetch, within the limits.
// Throws StoppingError once `children` stop.
UpdateOutcome update_engine(const UpdateRequest& request, const UpdateChannel& channel, ChildProcesses& children,
                            const FetchingHook& fetching = {});

}  // namespace quorvane
