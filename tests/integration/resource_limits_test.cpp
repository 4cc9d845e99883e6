// Descriptor and memory limits: the server raises its own descriptor limit,
// many slow clients cannot use up the descriptors that files, pipes and
// engines need, and neither a long queue nor slow readers of the job list
// make its memory grow without bound.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "support/eventually.h"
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

// The sockets among them: its clients' connections and the one it listens on.
std::size_t open_sockets(pid_t pid) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    std::error_code gone;  // closed while listed
    count += fs::read_symlink(entry.path(), gone).string().starts_with("socket:");
  }
  return count;
}

// How many connections wait to be accepted on the loopback `port`, from the
// kernel's table (where a listening socket's receive queue is its backlog).
std::optional<long> listen_queue_length(int port) {
  std::ifstream table("/proc/net/tcp");
  char wanted[16];
  std::snprintf(wanted, sizeof wanted, ":%04X", static_cast<unsigned>(port));
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues;
    fields >> slot >> local >> remote >> state >> queues;
    if (state == "0A" && local.ends_with(wanted) && queues.find(':') != std::string::npos) {
      return std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
  }
  return std::nullopt;
}

// Whether every one of `fds` has something to read.
bool all_readable(const std::vector<int>& fds) {
  std::vector<pollfd> waiters;
  for (const int fd : fds) waiters.push_back({fd, POLLIN, 0});
  return ::poll(waiters.data(), waiters.size(), 0) == static_cast<int>(waiters.size());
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
  // The server has taken every connection it will (a new one displaces the
  // longest waiting): counted then, however long it took to get there.
  eventually([&] { return listen_queue_length(port) == 0; });
  // Served at once: a few, never so many that the limit comes near.
  EXPECT_LT(open_descriptors(process.pid()), 50u);
  for (const int fd : slow) ::close(fd);
  EXPECT_EQ(get(port, "/api/health").status, 200);
}

#if defined(QUORVANE_SANITIZED)
// A sanitizer's shadow memory and per-thread state swamp what is measured here.
constexpr bool MEMORY_IS_MEASURED = false;
#else
constexpr bool MEMORY_IS_MEASURED = true;
#endif

// The resident memory of `pid`, in bytes.
std::size_t resident_bytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

// A client that sends `request` and never reads: its receive buffer is made
// small, so the answer stays with the server.
int slow_reader(int port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::send(fd, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(ResourceLimits, AFullQueueAndSlowReadersOfTheJobListKeepMemoryBounded) {
  const TempFolder home, engines;
  // Downloads that never end: the first few run, the others wait.
  const fs::path engine = engines.path() / "yt-dlp";
  std::ofstream(engine) << "#!/bin/sh\nexec sleep 600\n";
  fs::permissions(engine, fs::perms::owner_all);
  RunningServer server(home.path(), {"--max-downloads", "3"}, {{"PATH", engines.path().string() + ":" + test_path()}});

  std::string title;
  for (int i = 0; i < 500; ++i) title += "\xF0\x9F\x8E\xAC";  // as long as metadata may be, in 4-byte characters
  int accepted = 0, refused = 0;
  for (int n = 0; n < 1000; ++n) {
    char video_id[12];
    std::snprintf(video_id, sizeof video_id, "Memory%05d", n);
    const auto answer = post(server.port(), "/api/download",
                             R"({"url": "https://youtu.be/)" + std::string(video_id) +
                                 R"(", "mode": "video", "quality": 360, "metadata": {"title": ")" + title + R"("}})");
    if (answer.status == 202) {
      ++accepted;
    } else {
      ++refused;
      ASSERT_EQ(answer.status, 503);
      ASSERT_EQ(answer.body,
                R"({"error": "Quorvane already has 100 downloads waiting. Let some finish first.", "code": "queue-full"})");
    }
  }
  EXPECT_EQ(accepted, 103);  // three running, a hundred waiting
  EXPECT_EQ(refused, 897);

  const std::size_t list_bytes = get(server.port(), "/api/jobs").body.size();
  ASSERT_GT(list_bytes, 103u * 2000);
  const pid_t pid = server.process().pid();
  const std::size_t before = resident_bytes(pid);
  const std::size_t sockets_before = open_sockets(pid);
  constexpr int READERS = 100;
  std::vector<int> readers;
  for (int i = 0; i < READERS; ++i) {
    const int fd = slow_reader(server.port(), "GET /api/jobs HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_GE(fd, 0);
    readers.push_back(fd);
  }
  // Every reader is being answered (its first bytes are in): whatever each
  // answer costs is spent by now.
  EXPECT_TRUE(eventually([&] { return all_readable(readers); }));
  const std::size_t copy_each = READERS * list_bytes;
  const std::size_t during = resident_bytes(pid);
  // One copy per reader would be copy_each; a shared answer costs threads only.
  if (MEMORY_IS_MEASURED) {
    EXPECT_LT(during - std::min(during, before), copy_each / 2) << "before " << before << ", during " << during;
  }
  for (const int fd : readers) ::close(fd);
  // The server has let go of every reader's connection.
  EXPECT_TRUE(eventually([&] { return open_sockets(pid) <= sockets_before; }))
      << open_sockets(pid) << " sockets, " << sockets_before << " before the readers";
  const std::size_t after = resident_bytes(pid);
  if (MEMORY_IS_MEASURED) {
    EXPECT_LT(after - std::min(after, before), copy_each / 4) << "before " << before << ", after " << after;
  }
  EXPECT_EQ(get(server.port(), "/api/health").status, 200);
}

}  // namespace
}  // namespace quorvane::testing
