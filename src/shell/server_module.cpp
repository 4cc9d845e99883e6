#include "shell/server_module.h"

#include <cstdio>
#include <cstdlib>

#include "shell/executable_path.h"
#include "shell/locations.h"
#include "shell/process_exit.h"

#ifndef QUORVANE_SOURCE_ROOT
#error "QUORVANE_SOURCE_ROOT must name the source folder"
#endif

namespace quorvane {
namespace {

RuntimeComponents& stored_components() {
  static auto* value = new RuntimeComponents();  // never destroyed, like every process-wide value
  return *value;
}

}  // namespace

void load_server_module() {
  const char* path_variable = std::getenv("PATH");
  const auto project_root = find_project_root(executable_path(), QUORVANE_SOURCE_ROOT);
  auto components =
      find_runtime_components(project_root / "bin", path_variable ? path_variable : "");
  if (!components) {
    std::printf("%s\n", RUNTIME_MISSING_MESSAGE);
    finish_process(1);
  }
  stored_components() = std::move(*components);
  set_locations(compute_locations(project_root, home_folder()));
}

const RuntimeComponents& runtime_components() { return stored_components(); }

}  // namespace quorvane
