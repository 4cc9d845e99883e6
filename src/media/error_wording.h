#pragma once
#include <exception>
#include <string>
#include <string_view>
#include <system_error>

namespace quorvane {

// One of five fixed sentences for a failure that is not a validation error,
// chosen by phrases in its message (colour sequences removed, case ignored).
// The message itself is never shown. Pure; any thread.
std::string friendly_error(std::string_view message);
std::string friendly_error(const std::exception& error);

// The sentence for a failure of this machine rather than of YouTube or the
// engine: a full disk, a folder that may not be written, too many open files.
std::string local_failure_sentence(const std::system_error& error);

// The sentence for any failure of a download: a UserFacingFailure's own, a
// local failure's, or friendly_error's.
std::string download_failure_sentence(const std::exception& error);

}  // namespace quorvane
