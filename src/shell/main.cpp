#include "shell/cli_launcher.h"
#include "shell/server_module.h"

int main(int argc, char* argv[]) {
  quorvane::load_server_module();
  quorvane::run_command_line_launcher(argc, argv);
}
