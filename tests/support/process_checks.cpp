#include "support/process_checks.h"

#include <fstream>
#include <iterator>
#include <string>

#include "support/eventually.h"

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

}  // namespace quorvane::testing
