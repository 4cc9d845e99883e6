#pragma once

namespace quorvane {

struct AppContext;

// The command-line launcher: parses the command line, creates the download
// and support folders, serves on 127.0.0.1 until Control-C and ends the
// process. Never returns.
[[noreturn]] void run_command_line_launcher(AppContext& context, int argc, const char* const argv[]);

}  // namespace quorvane
