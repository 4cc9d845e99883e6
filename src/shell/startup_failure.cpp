#include "shell/startup_failure.h"

#include <atomic>
#include <cstdio>
#include <system_error>

#include "shell/process_exit.h"

namespace quorvane {
namespace {

// Trivially destructible: nothing about it is undone at exit.
std::atomic<StartupFailureView> failure_view{nullptr};

}  // namespace

void show_startup_failures_in(StartupFailureView view) { failure_view.store(view); }

void show_startup_failure(const std::string& sentence) {
  if (const StartupFailureView view = failure_view.load()) view(sentence);
}

void fail_to_start(const std::string& report) {
  std::fprintf(stderr, "Quorvane could not start: %s\n", report.c_str());
  std::fflush(stderr);
  show_startup_failure(report);
  finish_process(1);
}

void create_folder_or_fail(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) fail_to_start("cannot create " + folder.string() + ": " + error.message());
}

}  // namespace quorvane
