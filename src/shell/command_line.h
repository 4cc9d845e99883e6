#pragma once
#include <optional>
#include <ostream>

#include "downloads/downloads.h"

namespace quorvane {

inline constexpr long long DEFAULT_PORT = 5179;

struct CommandLine {
  long long port = DEFAULT_PORT;  // checked as a TCP port when the server binds
  bool no_open = false;
  int max_downloads = DEFAULT_MAX_DOWNLOADS;  // 1 to MAX_MAX_DOWNLOADS
  bool no_engine_update = false;  // fetch no engine, check no release channel
  bool update_engine = false;  // only bring the engine up to the minimum, then end
};

struct CommandLineOutcome {
  std::optional<CommandLine> options;  // empty: end the program with exit_status
  int exit_status = 0;
};

// Parses the command-line launcher's arguments. Help goes to `out` (status 0);
// a bad command line puts the usage line and the error on `err` (status 2).
// Long options may be shortened to any unique prefix.
CommandLineOutcome parse_command_line(int argc, const char* const argv[], std::ostream& out,
                                      std::ostream& err);

// Whether the command line asks only for the engine's update
// (--update-engine), which needs no engine to begin with.
bool asks_for_engine_update(int argc, const char* const argv[]);

}  // namespace quorvane
