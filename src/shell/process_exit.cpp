#include "shell/process_exit.h"

#include <unistd.h>

#include <cstdio>

#include "common/child_process.h"

namespace quorvane {

void finish_process(int status) {
  end_all_children();  // a download still running stops where it is, engine and ffmpeg too
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

}  // namespace quorvane
