#pragma once

namespace quorvane {

// The Dock tile while downloads run: their number as the badge and their mean
// progress as a small bar over the icon; the plain icon once none runs.
// Main thread.
void show_on_dock(int running, int percent);

}  // namespace quorvane
