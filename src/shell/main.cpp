#include "shell/app_context.h"
#include "shell/cli_launcher.h"
#include "shell/command_line.h"
#include "engine_update/engine_update_command.h"

int main(int argc, char* argv[]) {
  // The set-up runs this before any engine may be installed.
  if (quorvane::asks_for_engine_update(argc, argv)) return quorvane::run_engine_update_command();
  quorvane::AppContext& context = quorvane::create_app_context();
  quorvane::run_command_line_launcher(context, argc, argv);
}
