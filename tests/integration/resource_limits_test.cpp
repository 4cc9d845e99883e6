// Descriptor limits: the server raises its own, and many slow clients cannot
// use up the descriptors that files, pipes and engines need.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/raw_http.h"
#include "support/server_process.h"
#include "support/temp_folder.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

// quorvane started under `prlimit --nofile=SOFT:HARD`; its port once ready.
int start_limited(TestProcess& process) {
  const auto line = process.read_line();
  if (!line) throw std::runtime_error("quorvane did not start: " + process.err());
  return std::stoi(line->substr(line->rfind(':') + 1));
}

std::size_t open_descriptors(pid_t pid) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) ++count;
  return count;
}

std::string soft_open_files_limit(pid_t pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(limits, line);) {
    if (line.starts_with("Max open files")) {
      std::istringstream fields(line.substr(14));
      std::string soft;
      fields >> soft;
      return soft;
    }
  }
  return "";
}

TEST(ResourceLimits, SlowClientsWaitInTheListenQueueAndTheServerRecovers) {
  if (!fs::exists("/usr/bin/prlimit")) GTEST_SKIP() << "prlimit (util-linux) is not installed";
  const TempFolder home;
  TestProcess process({"--nofile=64:100", QUORVANE_BINARY, "--port", "0", "--no-open"},
                      {{"HOME", home.path().string()}, {"PATH", test_path()}}, "/usr/bin/prlimit");
  const int port = start_limited(process);
  EXPECT_EQ(soft_open_files_limit(process.pid()), "100");  // raised to the hard limit

  std::vector<int> slow;
  for (int i = 0; i < 150; ++i) {
    const int fd = connect_loopback(port);
    ASSERT_GE(fd, 0);
    const std::string partial = "GET /api/health HTTP/1.0\r\nHost: loc";
    ASSERT_EQ(::send(fd, partial.data(), partial.size(), 0), static_cast<ssize_t>(partial.size()));
    slow.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Served at once: a few, never so many that the limit comes near.
  EXPECT_LT(open_descriptors(process.pid()), 50u);
  for (const int fd : slow) ::close(fd);
  EXPECT_EQ(get(port, "/api/health").status, 200);
}

}  // namespace
}  // namespace quorvane::testing
