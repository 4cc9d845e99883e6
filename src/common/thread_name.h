#pragma once

namespace quorvane {

// Names the calling thread, as debuggers and process listings show it.
void name_this_thread(const char* name);

}  // namespace quorvane
