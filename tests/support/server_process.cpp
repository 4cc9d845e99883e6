#include "support/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace quorvane::testing {
namespace {

// Ends `pid` as a user would stop it (so that a server ends its own engine
// children too), and for good when it does not end within a few seconds.
void end_process(pid_t pid) {
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 300; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) != 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Every child still running, so that none outlives the test program: the
// ones that live for a whole file (shared servers) are ended at its exit.
struct LiveChildren {
  std::mutex lock;
  std::set<pid_t> pids;
};

LiveChildren& live_children() {
  static auto* children = [] {
    auto* created = new LiveChildren();  // never destroyed: used by the exit handler
    std::atexit([] {
      std::set<pid_t> left;
      {
        const std::lock_guard<std::mutex> hold(live_children().lock);
        left.swap(live_children().pids);
      }
      for (const pid_t pid : left) end_process(pid);
    });
    return created;
  }();
  return *children;
}

void forget_child(pid_t pid) {
  const std::lock_guard<std::mutex> hold(live_children().lock);
  live_children().pids.erase(pid);
}

}  // namespace

std::filesystem::path support_bin() { return std::filesystem::path(QUORVANE_SUPPORT_DIR) / "bin"; }

std::vector<std::pair<pid_t, std::string>> process_files(const char* name) {
  std::vector<std::pair<pid_t, std::string>> files;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end while it is read: its file then reads as empty.
    const int fd = ::open((entry.path() / name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    files.emplace_back(std::stoi(pid), std::move(text));
  }
  return files;
}

std::string test_path() { return support_bin().string() + ":/usr/local/bin:/usr/bin:/bin"; }

TestProcess::TestProcess(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment,
                         const std::string& program) {
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

  std::vector<std::string> strings;
#ifdef __linux__
  // Should the test program die, the kernel ends the child too (setpriv
  // asks for that, then becomes the program under the same pid).
  strings = {"/usr/bin/setpriv", "--pdeathsig", "TERM", "--"};
#endif
  strings.push_back(program);
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment_strings;
  for (const auto& [name, value] : environment) environment_strings.push_back(name + "=" + value);
  // Quorvane's engine updates never reach the engine's real release channel
  // from a test: nothing listens on port 9, which refuses them at once.
  if (program == QUORVANE_BINARY && !environment.contains("QUORVANE_ENGINE_RELEASES")) {
    environment_strings.push_back("QUORVANE_ENGINE_RELEASES=http://127.0.0.1:9");
  }
  // An engine's age is judged on a fixed day, on which the tests' current
  // engine (2026.08.19) is fresh.
  if (program == QUORVANE_BINARY && !environment.contains("QUORVANE_TODAY")) {
    environment_strings.push_back("QUORVANE_TODAY=2026-09-01");
  }
  // Sanitizer settings reach the server too, so that its findings fail the test.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name); value && !environment.contains(name)) {
      environment_strings.push_back(std::string(name) + "=" + value);
    }
  }
  std::vector<char*> argv, envp;
  for (auto& s : strings) argv.push_back(s.data());
  for (auto& s : environment_strings) envp.push_back(s.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  LiveChildren& children = live_children();
  const std::lock_guard<std::mutex> hold(children.lock);
  const int error = posix_spawn(&pid_, strings[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error == 0) children.pids.insert(pid_);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
  if (error != 0) throw std::runtime_error("cannot start " + program);
}

TestProcess::~TestProcess() {
  if (!status_) {
    forget_child(pid_);
    end_process(pid_);
  }
  if (out_fd_ >= 0) ::close(out_fd_);
  if (err_fd_ >= 0) ::close(err_fd_);
}

// Reads whatever is available within `timeout`; false when both streams ended.
bool TestProcess::pump(std::chrono::milliseconds timeout) {
  pollfd waiters[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  if (out_fd_ < 0 && err_fd_ < 0) return false;
  if (::poll(waiters, 2, static_cast<int>(timeout.count())) <= 0) return true;
  for (int i = 0; i < 2; ++i) {
    if (waiters[i].revents == 0) continue;
    int& fd = i == 0 ? out_fd_ : err_fd_;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      ::close(fd);
      fd = -1;
    } else {
      (i == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
    }
  }
  return true;
}

std::optional<std::string> TestProcess::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::size_t newline = out_.find('\n', consumed_);
    if (newline != std::string::npos) {
      std::string line = out_.substr(consumed_, newline - consumed_);
      consumed_ = newline + 1;
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || out_fd_ < 0) return std::nullopt;
    pump(left);
  }
}

int TestProcess::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      forget_child(pid_);
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) return -1;
    pump(std::chrono::milliseconds(20));
  }
  while (pump(std::chrono::milliseconds(200)) && (out_fd_ >= 0 || err_fd_ >= 0)) {
  }
  return *status_;
}

void TestProcess::signal(int number) { ::kill(pid_, number); }

RunningServer::RunningServer(const std::filesystem::path& home,
                             std::vector<std::string> extra_arguments,
                             std::map<std::string, std::string> extra_environment)
    : process_(
          [&] {
            std::vector<std::string> arguments = {"--port", "0", "--no-open"};
            arguments.insert(arguments.end(), extra_arguments.begin(), extra_arguments.end());
            return arguments;
          }(),
          [&] {
            extra_environment.insert({{"HOME", home.string()}, {"PATH", test_path()}});
            return extra_environment;
          }()) {
  // A loaded machine may take its time: one that fails to start says so at once.
  const auto line = process_.read_line(std::chrono::seconds(30));
  const std::string prefix = "Quorvane is ready at http://127.0.0.1:";
  if (!line || line->rfind(prefix, 0) != 0) {
    throw std::runtime_error("quorvane did not start: " + line.value_or("") + process_.err());
  }
  port_ = std::stoi(line->substr(prefix.size()));
}

}  // namespace quorvane::testing
