#pragma once
#include <string>

namespace quorvane {

// Shows why Quorvane could not start in a window of its own and waits until
// it is dismissed (an alert on macOS, a dialog under GTK). Without a display
// it returns at once: the sentence is on the standard streams already.
// Main thread, before any other window exists.
void show_startup_alert(const std::string& sentence);

}  // namespace quorvane
