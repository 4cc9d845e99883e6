/*
 * Passes each URL, folder or file as a separate argument to macOS's open command; -R shows the
 * file in Finder instead of opening it.
 */
#include "common/child_process.h"
#include "common/desktop_open.h"

namespace quorvane {

void open_in_browser(const std::string& url) { spawn_detached({"/usr/bin/open", url}); }

void open_folder(const std::string& folder) { spawn_detached({"/usr/bin/open", folder}); }

void reveal_file(const std::string& file) { spawn_detached({"/usr/bin/open", "-R", file}); }

void open_file(const std::string& file) { spawn_detached({"/usr/bin/open", file}); }

}  // namespace quorvane
