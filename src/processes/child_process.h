#pragma once
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// Starts `argv` (argv[0] looked up on PATH, no shell) with standard input and
// output on /dev/null, in a process group of its own, and returns at once; a
// background thread reaps it so no zombie lingers, and starts `if_it_fails`
// the same way when it ends with a failure. Throws std::system_error when the
// program cannot be started.
void spawn_detached(const std::vector<std::string>& argv,
                    const std::vector<std::string>& if_it_fails = {});

struct ChildOutput {
  // Each line of standard output; when empty, standard output is collected
  // whole (up to max_collected bytes) into ChildResult::output.
  std::function<void(std::string_view)> on_output_line;
  // Each piece of standard error, cut at "\n" and "\r".
  std::function<void(std::string_view)> on_error_line;
  std::size_t max_line = 1 << 16;
  std::size_t max_collected = 16 << 20;  // the rest is read and dropped
  // Limits after which the child's process group is ended (SIGTERM, a short
  // grace, SIGKILL); zero for none.
  std::chrono::milliseconds time_limit{0};     // for the whole run
  std::chrono::milliseconds silence_limit{0};  // without a byte on either stream
  // When set, the silence limit counts from the time this gives instead of
  // from the last byte: the child's last progress, as the line callbacks
  // (on the reading thread) saw it.
  std::function<std::chrono::steady_clock::time_point()> last_progress;
  // Called once whenever the child has been silent this long (zero: never).
  std::chrono::milliseconds quiet_notice{0};
  std::function<void()> on_quiet;
  // Once this is true (set from any thread), the child is ended like at a
  // limit, within a fraction of a second; when it is true from the start,
  // nothing is started.
  const std::atomic<bool>* stop = nullptr;
};

enum class ChildLimit { None, Time, Silence, Stopped };

struct ChildResult {
  int exit_status = -1;  // -1 when a signal ended the child
  int signal = 0;        // the signal that ended it, if any
  ChildLimit stopped_by = ChildLimit::None;  // a limit that ended it
  std::string output{};  // standard output, when collected whole
};

// Thrown by ChildProcesses::run once the application has begun to stop.
class StoppingError : public std::runtime_error {
 public:
  StoppingError() : std::runtime_error("Quorvane is stopping.") {}
};

class WaitingChild;

// The children one run of the application has running, so that they can all
// be ended when it ends (they would otherwise outlive it: each is the leader
// of a process group of its own). Any thread. Whatever it started must have
// ended before it is destroyed; its destructor ends what is still running
// and waits for that.
class ChildProcesses {
 public:
  ChildProcesses() = default;
  ~ChildProcesses();
  ChildProcesses(const ChildProcesses&) = delete;
  ChildProcesses& operator=(const ChildProcesses&) = delete;

  // Runs `argv` (argv[0] an absolute path; no shell) to its end with standard
  // input on /dev/null, reading standard output and error as they arrive on
  // the calling thread. The child runs in its own process group, registered
  // here until it has been reaped, which it has when this returns. Throws
  // std::system_error when it cannot be started, StoppingError once
  // end_all() has begun. The child works in `working_folder` when one is
  // given, else in ours.
  ChildResult run(const std::vector<std::string>& argv, const ChildOutput& output,
                  const std::filesystem::path& working_folder = {});

  // Starts `argv` as a child that waits for its work: it runs like run's,
  // with its standard input on a socket, and is meant to wait reading that
  // input until run(child, ...) gives it. Throws like run.
  std::unique_ptr<WaitingChild> start_waiting(const std::vector<std::string>& argv,
                                              const std::filesystem::path& working_folder = {});

  // Gives `child` (started here) its whole standard input, `input`, then
  // ends that input and follows the child as run(argv, output) does.
  ChildResult run(std::unique_ptr<WaitingChild> child, std::string_view input, const ChildOutput& output);

  // Stops every child registered here, and the children they started:
  // SIGTERM to each process group, a short grace, then SIGKILL. From then on
  // nothing more is started. For the application's last moments.
  void end_all();

  // True once end_all() has begun.
  bool stopping() const;

  class Registration;  // one child's place here, from its start until it is reaped

 private:
  mutable std::mutex lock_;
  std::condition_variable all_ended_;
  std::set<pid_t> running_groups_;  // the process groups of the children started here
  bool stopping_ = false;
};

// A child started before its work is known (ChildProcesses::start_waiting).
// Destroying one that was not run ends it.
class WaitingChild {
 public:
  ~WaitingChild();
  WaitingChild(const WaitingChild&) = delete;
  WaitingChild& operator=(const WaitingChild&) = delete;

  // True while it has not ended (on its own, or ended by end_all).
  bool is_waiting() const;
  std::chrono::steady_clock::time_point started_at() const { return started_at_; }

  struct Parts;

 private:
  friend class ChildProcesses;
  explicit WaitingChild(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
  std::chrono::steady_clock::time_point started_at_;
};

}  // namespace quorvane
