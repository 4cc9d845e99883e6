#include "common/child_process.h"
#include "common/desktop_open.h"

namespace quorvane {

void open_in_browser(const std::string& url) { spawn_detached({"xdg-open", url}); }

}  // namespace quorvane
