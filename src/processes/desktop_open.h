#pragma once
#include <string>

#include "common/held_file.h"

namespace quorvane {

// The desktop's "open": each call starts the platform's command with an
// argument list (no shell), output discarded, and returns at once without
// waiting for it; finished commands are reaped in the background. Each throws
// std::system_error when no command could be started.

// Opens `url` in the default browser.
void open_in_browser(const std::string& url);
// Shows `folder` in the file manager.
void open_folder(const std::string& folder);
// Shows the folder of `file` with the file selected, and opens `file` with
// its default application. Each hands the opener file.path() after checking,
// right before each start, that the path still names the held file; false,
// with nothing started, when it no longer does.
bool reveal_file(const HeldFile& file);
bool open_file(const HeldFile& file);

}  // namespace quorvane
