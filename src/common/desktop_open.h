#pragma once
#include <string>

namespace quorvane {

// The desktop's "open": each call starts the platform's command with an
// argument list (no shell), output discarded, and returns at once without
// waiting for it; finished commands are reaped in the background. Each throws
// std::system_error when no command could be started.

// Opens `url` in the default browser.
void open_in_browser(const std::string& url);
// Shows `folder` in the file manager.
void open_folder(const std::string& folder);
// Shows the folder of `file` with the file selected.
void reveal_file(const std::string& file);
// Opens `file` (an absolute path) with its default application.
void open_file(const std::string& file);

}  // namespace quorvane
