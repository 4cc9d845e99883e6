#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/failure.h"
#include "engine/engine_error_text.h"
#include "common/free_space.h"

namespace quorvane {

// The engine failed; what() is its whole text, error then warnings, read for
// wording and logs and never shown.
class EngineError : public std::runtime_error {
 public:
  // A text that is all error, such as Quorvane's own word for a run that
  // printed nothing usable.
  explicit EngineError(const std::string& engine_text) : EngineError(EngineReport{engine_text, {}}) {}
  explicit EngineError(EngineReport report)
      : std::runtime_error(report.combined()), report_(std::make_shared<const EngineReport>(std::move(report))) {}

  const EngineReport& report() const { return *report_; }

 private:
  // Shared, so that copying the exception cannot throw.
  std::shared_ptr<const EngineReport> report_;
};

// The system whose words a failure takes where they differ.
enum class HostSystem { MacOS, Other };

#ifdef __APPLE__
inline constexpr HostSystem THIS_SYSTEM = HostSystem::MacOS;
#else
inline constexpr HostSystem THIS_SYSTEM = HostSystem::Other;
#endif

// What the wording knows beyond the engine's text. A refused or failed
// write is Quorvane's folder's when the path the engine names lies in one of
// these (as given, or with its links resolved).
struct WordingContext {
  // The folder the engine was told to write finished files to; "" when it
  // writes none (a look-up).
  std::string download_folder{};
  // Its folder for partial files (the cache's temp) and Quorvane's own
  // support folder; "" when unknown.
  std::string partial_folder{};
  std::string support_folder{};
  // The engine's working folder, which the relative paths it prints start
  // from; "" when it had none (they are then not placed).
  std::string working_folder{};
  HostSystem system = THIS_SYSTEM;
  // The name of the browser whose sign-in the engine was given, as the page
  // shows it ("Firefox"); "" when it was given none. The failures a sign-in
  // may get past then say that this one was not enough.
  std::string sign_in_browser{};
  // What a folder's file system has free: asked, for the download and
  // partial folders, only when a merge or conversion failed without saying
  // why (ffmpeg's "Conversion failed!" for a full disk).
  FreeSpaceReader free_space = free_space_of;
};

// Less free than this, and the disk is taken to be full: a write that failed
// for want of room leaves next to nothing, far below it.
inline constexpr std::uint64_t FULL_DISK_MARGIN = 64ULL * 1024 * 1024;

// One of a set of failures for the engine's report, chosen by phrases
// (colour sequences removed, case ignored) in its error alone; its warnings
// are read only for why no format was left, when the error names no known
// failure, and for the browser's cookies the engine could not read, which
// explain a sign-in wall after them. The failures a sign-in may get past
// carry sign_in_may_help. The text itself is never shown. Any thread; pure
// but that it resolves the links of the context's folders and, after a
// failed merge or conversion, asks context.free_space.
Failure engine_failure(const EngineReport& report, const WordingContext& context = {});
// The same for an error text without warnings.
Failure engine_failure(std::string_view error);

// True when the engine's message says the stream has not begun yet: a
// refusal (sentences::LIVE), not a failure.
bool announces_upcoming_stream(std::string_view message);

// True when the message is what YouTube makes an outdated engine (or one
// without a JavaScript runtime) say: no format, or access refused.
bool is_old_engine_symptom(std::string_view message);

// The failure of this machine rather than of YouTube or the engine: a full
// disk, a folder that may not be written, too many open files.
Failure local_failure(const std::system_error& error);

// The failure for anything thrown while serving a request or running a
// download: a FailureError's own, a local failure's, engine_failure's of an
// EngineError's report, and Quorvane's own problem for anything else.
Failure failure_of(const std::exception& error, const WordingContext& context = {});

}  // namespace quorvane
