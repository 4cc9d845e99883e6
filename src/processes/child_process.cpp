#include "processes/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <tuple>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "common/descriptors.h"
#include "common/line_splitter.h"

extern char** environ;

namespace quorvane {
namespace {

constexpr std::chrono::milliseconds STOP_CHECK_INTERVAL{100};

// posix_spawn's attribute and file-action objects, released on every path.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_init(&actions_);
    // Our own SIGPIPE disposition and signal mask are not the child's business.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGPIPE);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes_, &signals);
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes_, &signals);
    posix_spawnattr_setpgroup(&attributes_, 0);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  void redirect_to_null(int fd) {
    posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  void redirect(int from_fd, int to_fd) { posix_spawn_file_actions_adddup2(&actions_, from_fd, to_fd); }
  // The child starts in `folder`; failing to enter it fails the start.
  void change_folder(const std::filesystem::path& folder) {
    posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str());
  }

  pid_t spawn(const std::vector<std::string>& argv, bool search_path) {
    if (argv.empty()) throw std::invalid_argument("no program to start");
    keep_only_standard_streams();
    std::vector<char*> pointers;
    for (const auto& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    pid_t pid = 0;
    const int error = search_path
                          ? posix_spawnp(&pid, pointers[0], &actions_, &attributes_, pointers.data(), environ)
                          : posix_spawn(&pid, pointers[0], &actions_, &attributes_, pointers.data(), environ);
    if (error != 0) {
      throw std::system_error(error, std::generic_category(), "cannot start " + argv[0]);
    }
    return pid;
  }

 private:
  // The child gets standard input, output and error (every spawn here sets
  // all three through file actions, whose descriptors survive) and nothing
  // else: a descriptor another thread has just opened and not yet marked
  // close-on-exec (macOS has no atomic way for pipes and accepted sockets)
  // must not leak into it. Called last, after the redirections.
  void keep_only_standard_streams() {
#if defined(POSIX_SPAWN_CLOEXEC_DEFAULT)
    short flags = 0;
    posix_spawnattr_getflags(&attributes_, &flags);
    posix_spawnattr_setflags(&attributes_, static_cast<short>(flags | POSIX_SPAWN_CLOEXEC_DEFAULT));
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
#endif
  }

  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

// Ends the process group of `pid` (its leader not yet reaped, so the group's
// id cannot be reused meanwhile): SIGTERM, up to `grace` for the leader to
// end, then SIGKILL for whatever is left of the group.
void end_group(pid_t pid, std::chrono::milliseconds grace) {
  ::kill(-pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  siginfo_t info{};
  while (std::chrono::steady_clock::now() < deadline) {
    info.si_pid = 0;
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(-pid, SIGKILL);
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  return status;
}

}  // namespace

// A child started and registered in one step under the registry's lock, so
// that end_all() either sees it or it is never started.
class ChildProcesses::Registration {
 public:
  Registration(ChildProcesses& registry, SpawnSetup& setup, const std::vector<std::string>& argv)
      : registry_(registry) {
    const std::lock_guard<std::mutex> hold(registry_.lock_);
    if (registry_.stopping_) throw StoppingError();
    group_ = setup.spawn(argv, /*search_path=*/false);
    registry_.running_groups_.insert(group_);
  }
  ~Registration() {
    const std::lock_guard<std::mutex> hold(registry_.lock_);
    registry_.running_groups_.erase(group_);
    // Under the lock: the registry may go as soon as it is released.
    if (registry_.running_groups_.empty()) registry_.all_ended_.notify_all();
  }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

  pid_t pid() const { return group_; }

 private:
  ChildProcesses& registry_;
  pid_t group_ = 0;
};

void spawn_detached(const std::vector<std::string>& argv, const std::vector<std::string>& if_it_fails) {
  SpawnSetup setup;
  for (const int fd : {0, 1, 2}) setup.redirect_to_null(fd);
  const pid_t pid = setup.spawn(argv, /*search_path=*/true);
  std::thread([pid, if_it_fails] {
    const int status = wait_for(pid);
    const bool failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    if (!failed || if_it_fails.empty()) return;
    try {
      spawn_detached(if_it_fails);
    } catch (const std::system_error&) {
      // Nobody is waiting for an answer any more; the first command already failed.
    }
  }).detach();
}

// A started child: its registration and the parent's ends of its streams.
struct WaitingChild::Parts {
  std::optional<ChildProcesses::Registration> registration;
  int out_fd = -1;
  int err_fd = -1;
  int in_fd = -1;  // -1 when its input is /dev/null
  pid_t pid() const { return registration->pid(); }
};

namespace {

// Starts `argv` with its output on pipes and its input on /dev/null or, when
// it is to be given input, on a socket: writing to a child that has ended
// then fails instead of raising SIGPIPE.
std::unique_ptr<WaitingChild::Parts> start_child(ChildProcesses& registry, const std::vector<std::string>& argv,
                                                 bool with_input, const std::filesystem::path& working_folder) {
  int out_pipe[2], err_pipe[2], in_pair[2] = {-1, -1};
  if (open_pipe(out_pipe, false) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  if (open_pipe(err_pipe, false) != 0) {
    const int error = errno;
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    throw std::system_error(error, std::generic_category(), "pipe");
  }
  if (with_input && open_socket_pair(in_pair) != 0) {
    const int error = errno;
    for (const int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) ::close(fd);
    throw std::system_error(error, std::generic_category(), "socketpair");
  }
  auto child = std::make_unique<WaitingChild::Parts>();
  try {
    SpawnSetup setup;
    if (with_input) {
      setup.redirect(in_pair[1], 0);
    } else {
      setup.redirect_to_null(0);
    }
    setup.redirect(out_pipe[1], 1);
    setup.redirect(err_pipe[1], 2);
    if (!working_folder.empty()) setup.change_folder(working_folder);
    child->registration.emplace(registry, setup, argv);
  } catch (...) {
    for (const int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], in_pair[0], in_pair[1]}) {
      if (fd >= 0) ::close(fd);
    }
    throw;
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (with_input) ::close(in_pair[1]);
  child->out_fd = out_pipe[0];
  child->err_fd = err_pipe[0];
  child->in_fd = in_pair[0];
  return child;
}

// Sends all of `input` and ends the child's input; false when it would not take it.
bool give_input(int fd, std::string_view input) {
  while (!input.empty()) {
    const long n = send_two_no_signal(fd, input.data(), input.size(), nullptr, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      pollfd waiter{fd, POLLOUT, 0};
      if (::poll(&waiter, 1, 5000) <= 0) return false;
      continue;
    }
    input.remove_prefix(static_cast<std::size_t>(n));
  }
  return ::shutdown(fd, SHUT_WR) == 0;
}

// Reads the child's output as it arrives, under the limits of `output`, until
// it has ended; reaps it.
ChildResult follow_child(WaitingChild::Parts& child, const ChildOutput& output) {
  const pid_t pid = child.pid();
  ChildResult result;
  LineSplitter out_lines(false, output.max_line, [&](std::string_view line) {
    if (output.on_output_line) output.on_output_line(line);
  });
  LineSplitter err_lines(true, output.max_line, [&](std::string_view line) {
    if (output.on_error_line) output.on_error_line(line);
  });
  pollfd streams[2] = {{child.out_fd, POLLIN, 0}, {child.err_fd, POLLIN, 0}};
  child.out_fd = child.err_fd = -1;  // closed below, whatever happens
  char buffer[65536];
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  auto last_output = started;
  bool quiet_told = false;
  // Milliseconds until the nearer limit or notice, -1 for none; sets
  // stopped_by once a limit has passed.
  const auto wait_ms = [&]() -> int {
    std::chrono::milliseconds left = std::chrono::milliseconds::max();
    const auto now = Clock::now();
    if (output.quiet_notice.count() > 0 && !quiet_told) {
      const auto remaining =
          std::chrono::duration_cast<std::chrono::milliseconds>(last_output + output.quiet_notice - now);
      if (remaining.count() <= 0) {
        quiet_told = true;
        if (output.on_quiet) output.on_quiet();
      } else {
        left = remaining;
      }
    }
    for (const auto& [limit, since, kind] :
         {std::tuple{output.time_limit, started, ChildLimit::Time},
          std::tuple{output.silence_limit, output.last_progress ? output.last_progress() : last_output,
                     ChildLimit::Silence}}) {
      if (limit.count() <= 0) continue;
      const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(since + limit - now);
      if (remaining.count() <= 0) {
        result.stopped_by = kind;
        return 0;
      }
      left = std::min(left, remaining);
    }
    if (output.stop != nullptr) {
      if (output.stop->load()) {
        result.stopped_by = ChildLimit::Stopped;
        return 0;
      }
      left = std::min(left, STOP_CHECK_INTERVAL);  // a flag cannot wake poll: look at it often
    }
    return left == std::chrono::milliseconds::max() ? -1 : static_cast<int>(std::min<long long>(left.count(), 60000));
  };
  while (streams[0].fd >= 0 || streams[1].fd >= 0) {
    const int timeout = wait_ms();
    if (result.stopped_by != ChildLimit::None) {
      end_group(pid, std::chrono::milliseconds(1500));
      for (pollfd& stream : streams) {
        if (stream.fd >= 0) ::close(stream.fd);
        stream.fd = -1;
      }
      break;
    }
    const int ready = ::poll(streams, 2, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready > 0) {
      last_output = Clock::now();
      quiet_told = false;
    }
    for (int i = 0; i < 2; ++i) {
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      const ssize_t n = ::read(streams[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(streams[i].fd);
        streams[i].fd = -1;  // poll ignores negative descriptors
        continue;
      }
      const std::string_view data(buffer, static_cast<std::size_t>(n));
      if (i == 1) {
        err_lines.feed(data);
      } else if (output.on_output_line) {
        out_lines.feed(data);
      } else if (result.output.size() < output.max_collected) {
        result.output.append(data.substr(0, output.max_collected - result.output.size()));
      }
    }
  }
  out_lines.finish();
  err_lines.finish();

  const int status = wait_for(pid);
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace

WaitingChild::WaitingChild(std::unique_ptr<Parts> parts)
    : parts_(std::move(parts)), started_at_(std::chrono::steady_clock::now()) {}

WaitingChild::~WaitingChild() {
  if (!parts_) return;
  ::close(parts_->in_fd);
  end_group(parts_->pid(), std::chrono::milliseconds(500));
  ::close(parts_->out_fd);
  ::close(parts_->err_fd);
  wait_for(parts_->pid());
}

bool WaitingChild::is_waiting() const {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(parts_->pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

ChildProcesses::~ChildProcesses() {
  end_all();
  std::unique_lock<std::mutex> hold(lock_);
  all_ended_.wait(hold, [&] { return running_groups_.empty(); });
}

ChildResult ChildProcesses::run(const std::vector<std::string>& argv, const ChildOutput& output,
                                const std::filesystem::path& working_folder) {
  if (output.stop != nullptr && output.stop->load()) {
    ChildResult never_started;
    never_started.stopped_by = ChildLimit::Stopped;
    return never_started;
  }
  const auto child = start_child(*this, argv, /*with_input=*/false, working_folder);
  return follow_child(*child, output);
}

std::unique_ptr<WaitingChild> ChildProcesses::start_waiting(const std::vector<std::string>& argv,
                                                            const std::filesystem::path& working_folder) {
  return std::unique_ptr<WaitingChild>(new WaitingChild(start_child(*this, argv, /*with_input=*/true, working_folder)));
}

ChildResult ChildProcesses::run(std::unique_ptr<WaitingChild> child, std::string_view input,
                                const ChildOutput& output) {
  if (output.stop != nullptr && output.stop->load()) {
    ChildResult never_started;
    never_started.stopped_by = ChildLimit::Stopped;
    return never_started;  // `child` is ended on the way out
  }
  const std::unique_ptr<WaitingChild::Parts> parts = std::move(child->parts_);
  // A child that will not take its input cannot do the work: it is ended.
  if (!give_input(parts->in_fd, input)) ::kill(-parts->pid(), SIGKILL);
  ::close(parts->in_fd);
  return follow_child(*parts, output);
}

bool ChildProcesses::stopping() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return stopping_;
}

void ChildProcesses::end_all() {
  std::set<pid_t> groups;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    groups = running_groups_;
  }
  if (groups.empty()) return;
  for (const pid_t group : groups) ::kill(-group, SIGTERM);
  // A short grace to let the engine remove what it was writing.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < deadline) {
    bool any_alive = false;
    for (const pid_t group : groups) any_alive = any_alive || ::kill(-group, 0) == 0;
    if (!any_alive) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (const pid_t group : groups) ::kill(-group, SIGKILL);
}

}  // namespace quorvane
