#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::testing {

// For every process on the machine, its pid and the text of its /proc file `name`
// ("cmdline", "stat").
std::vector<std::pair<pid_t, std::string>> process_files(const char* name);

// The folder of recording stand-ins (open, xdg-open) that tests put first on PATH.
std::filesystem::path support_bin();

// PATH for a test run: the stand-ins, then the system's folders.
std::string test_path();

// A program run as a child with exactly the given environment, its standard
// output and error captured; by default the built `quorvane`. It never
// outlives the test program: what is still running at exit is ended, and on
// Linux the kernel ends it when the thread that started it ends, so start it
// on the test's main thread.
class TestProcess {
 public:
  TestProcess(const std::vector<std::string>& arguments,
              const std::map<std::string, std::string>& environment,
              const std::string& program = QUORVANE_BINARY);
  ~TestProcess();  // kills it if still running
  TestProcess(const TestProcess&) = delete;
  TestProcess& operator=(const TestProcess&) = delete;

  // Waits for a whole line on standard output; nothing when it ends first.
  // The limits only bound a failing test: a loaded machine starts programs slowly.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Waits for the exit and returns its status (-1 on time-out); collects the
  // remaining output.
  int wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  void signal(int number);
  pid_t pid() const { return pid_; }

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  bool pump(std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  int out_fd_ = -1, err_fd_ = -1;
  std::string out_, err_;
  std::size_t consumed_ = 0;  // of out_, by read_line
  std::optional<int> status_;
};

// A quorvane serving on a port the system picked, with HOME in `home` and
// --no-open, ready once its first line was printed.
class RunningServer {
 public:
  explicit RunningServer(const std::filesystem::path& home,
                         std::vector<std::string> extra_arguments = {},
                         std::map<std::string, std::string> extra_environment = {});
  int port() const { return port_; }
  TestProcess& process() { return process_; }

 private:
  TestProcess process_;
  int port_ = 0;
};

}  // namespace quorvane::testing
