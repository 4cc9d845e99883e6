#include "shell/process_exit.h"

#include <unistd.h>

#include <cstdio>

namespace quorvane {

void finish_process(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

}  // namespace quorvane
