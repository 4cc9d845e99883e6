#pragma once
#include <string>

namespace quorvane {

// Asks the platform to open `url` in the default browser. Returns at once;
// throws std::system_error when the opener cannot be started.
void open_in_browser(const std::string& url);

}  // namespace quorvane
