#pragma once

namespace quorvane {

// Ends the process with `status` once engine children are stopped and output
// is flushed. Static objects are
// not destroyed, since detached connection and download threads may still be
// using them.
[[noreturn]] void finish_process(int status);

}  // namespace quorvane
