#include "support/process_checks.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "support/eventually.h"
#include "support/server_process.h"

namespace quorvane::testing {

bool ends_soon(pid_t pid) {
  return eventually([pid] {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), {});
    return text.empty() || text.find(") Z ") != std::string::npos;
  });
}

pid_t pid_written_to(const std::filesystem::path& file) {
  pid_t pid = 0;
  eventually([&] {
    std::ifstream(file) >> pid;
    return pid > 0;
  });
  return pid > 0 ? pid : 0;
}

std::vector<pid_t> children_with(pid_t parent, const std::string& word) {
  std::map<pid_t, pid_t> parents;
  for (const auto& [pid, stat] : process_files("stat")) {
    // "PID (NAME) STATE PPID ...": the name may hold anything but ends at the last ")".
    const auto after_name = stat.rfind(") ");
    if (after_name != std::string::npos) parents[pid] = std::atoi(stat.c_str() + after_name + 4);
  }
  std::vector<pid_t> found;
  for (auto [pid, cmdline] : process_files("cmdline")) {
    for (char& c : cmdline) c = c == '\0' ? ' ' : c;
    if (parents[pid] == parent && cmdline.find(word) != std::string::npos) found.push_back(pid);
  }
  return found;
}

}  // namespace quorvane::testing
