#include "shell/app_context.h"
#include "shell/cli_launcher.h"

int main(int argc, char* argv[]) {
  quorvane::AppContext& context = quorvane::create_app_context();
  quorvane::run_command_line_launcher(context, argc, argv);
}
