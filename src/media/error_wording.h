#pragma once
#include <exception>
#include <string>
#include <string_view>

namespace quorvane {

// One of five fixed sentences for a failure that is not a validation error,
// chosen by phrases in its message (colour sequences removed, case ignored).
// The message itself is never shown. Pure; any thread.
std::string friendly_error(std::string_view message);
std::string friendly_error(const std::exception& error);

}  // namespace quorvane
