#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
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
  std::string output;    // standard output, when collected whole
};

// Thrown by run_child once the application has begun to stop.
class StoppingError : public std::runtime_error {
 public:
  StoppingError() : std::runtime_error("Quorvane is stopping.") {}
};

// Runs `argv` (argv[0] an absolute path; no shell) to its end with standard
// input on /dev/null, reading standard output and error as they arrive on the
// calling thread. The child runs in its own process group and is registered
// so that end_all_children() can stop it; it has been reaped when this
// returns. Throws std::system_error when it cannot be started, StoppingError
// once end_all_children() has begun.
ChildResult run_child(const std::vector<std::string>& argv, const ChildOutput& output);

// A child started before its work is known: it runs like run_child's, with
// its standard input on a socket, and is meant to wait reading that input
// until run_child gives it. Destroying one that was not run ends it.
class WaitingChild {
 public:
  // Throws like run_child.
  explicit WaitingChild(const std::vector<std::string>& argv);
  ~WaitingChild();
  WaitingChild(const WaitingChild&) = delete;
  WaitingChild& operator=(const WaitingChild&) = delete;

  // True while it has not ended (on its own, or ended by end_all_children).
  bool is_waiting() const;
  std::chrono::steady_clock::time_point started_at() const { return started_at_; }

  struct Parts;

 private:
  friend ChildResult run_child(std::unique_ptr<WaitingChild> child, std::string_view input,
                               const ChildOutput& output);
  std::unique_ptr<Parts> parts_;
  std::chrono::steady_clock::time_point started_at_;
};

// Gives `child` its whole standard input, `input`, then ends that input and
// follows the child as run_child(argv, output) does.
ChildResult run_child(std::unique_ptr<WaitingChild> child, std::string_view input, const ChildOutput& output);

// Stops every child that run_child is running, and the children they started:
// SIGTERM to each process group, a short grace, then SIGKILL. From then on
// run_child starts nothing. For the launcher's last moments.
void end_all_children();

// True once end_all_children() has begun.
bool children_stopping();

}  // namespace quorvane
