#include "processes/child_process.h"
#include "processes/desktop_open.h"

namespace quorvane {

void open_in_browser(const std::string& url) { spawn_detached({"/usr/bin/open", url}); }

void open_folder(const std::string& folder) { spawn_detached({"/usr/bin/open", folder}); }

// open(1) hands the path to LaunchServices, which passes it on to the
// application (often one already running): a descriptor of ours would mean
// nothing there, so the path is checked to still name the held file.
bool reveal_file(const HeldFile& file) {
  if (!file.still_named()) return false;
  spawn_detached({"/usr/bin/open", "-R", file.path()});
  return true;
}

bool open_file(const HeldFile& file) {
  if (!file.still_named()) return false;
  spawn_detached({"/usr/bin/open", file.path()});
  return true;
}

}  // namespace quorvane
