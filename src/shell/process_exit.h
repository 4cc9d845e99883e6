#pragma once

namespace quorvane {

class ChildProcesses;

// Names the children that finish_process ends: the application's own, set
// once by the launcher. `children` must never be destroyed (detached threads
// and the exit path use it until the process ends).
void end_at_exit(ChildProcesses& children);

// Ends the process with `status` once engine children are stopped and output
// is flushed. Static objects are not destroyed, since detached connection and
// download threads may still be using them.
[[noreturn]] void finish_process(int status);

}  // namespace quorvane
