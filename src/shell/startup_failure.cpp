#include "shell/startup_failure.h"

#include <cstdio>
#include <system_error>

#include "shell/process_exit.h"

namespace quorvane {

void fail_to_start(const std::string& report) {
  std::fprintf(stderr, "Quorvane could not start: %s\n", report.c_str());
  finish_process(1);
}

void create_folder_or_fail(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) fail_to_start("cannot create " + folder.string() + ": " + error.message());
}

}  // namespace quorvane
