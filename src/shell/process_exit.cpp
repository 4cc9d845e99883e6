#include "shell/process_exit.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "common/child_process.h"

namespace quorvane {
namespace {

// Trivially destructible: nothing about it is undone at exit.
std::atomic<ChildProcesses*> children_to_end{nullptr};

}  // namespace

void end_at_exit(ChildProcesses& children) { children_to_end.store(&children); }

void finish_process(int status) {
  // A download still running stops where it is, engine and ffmpeg too.
  if (ChildProcesses* children = children_to_end.load()) children->end_all();
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

}  // namespace quorvane
