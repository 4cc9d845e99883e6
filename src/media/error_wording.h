#pragma once
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "common/failure.h"

namespace quorvane {

// The engine failed; what() is its own text, read for wording and never shown.
class EngineError : public std::runtime_error {
 public:
  explicit EngineError(const std::string& engine_text) : std::runtime_error(engine_text) {}
};

// One of a set of fixed failures for the engine's message, chosen by phrases
// in it (colour sequences removed, case ignored): today's known failures
// first, then the general rules. The message itself is never shown. Pure;
// any thread.
Failure engine_failure(std::string_view message);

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
// EngineError's text, and Quorvane's own problem for anything else.
Failure failure_of(const std::exception& error);

}  // namespace quorvane
