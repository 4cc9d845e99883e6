#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::testing {

// True once `pid` has ended (gone, or a zombie waiting for its new parent),
// waiting for it as eventually() does.
bool ends_soon(pid_t pid);

// The process id a test's child wrote into `file`, once it has (0 when none
// came within eventually()'s limit).
pid_t pid_written_to(const std::filesystem::path& file);

// The children of `parent` whose command line (arguments joined by spaces) holds `word`.
std::vector<pid_t> children_with(pid_t parent, const std::string& word);

}  // namespace quorvane::testing
