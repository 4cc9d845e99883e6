#pragma once
#include <string>
#include <vector>

namespace quorvane {

// Starts `argv` (argv[0] looked up on PATH, no shell) with standard input and
// output on /dev/null, in a process group of its own, and returns at once; a
// background thread reaps it so no zombie lingers. Throws std::system_error
// when the program cannot be started.
void spawn_detached(const std::vector<std::string>& argv);

}  // namespace quorvane
