#pragma once
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/failure.h"
#include "engine/engine_error_text.h"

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

// What the wording knows beyond the engine's text.
struct WordingContext {
  // The folder the engine was told to write finished files to; "" when it
  // writes none (a look-up).
  std::string download_folder;
  HostSystem system = THIS_SYSTEM;
};

// One of a set of fixed failures for the engine's report, chosen by phrases
// (colour sequences removed, case ignored) in its error alone; its warnings
// are read only when the error names no known failure, and only for why no
// format was left. The text itself is never shown. Pure; any thread.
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
