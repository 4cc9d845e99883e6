#include "processes/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/process_checks.h"
#include "support/temp_folder.h"

namespace quorvane {
namespace {

using testing::ends_soon;
using testing::pid_written_to;

// A shell that starts a sleeper of its own, prints the sleeper's pid and waits:
// a child with a child in its process group, as the engine has ffmpeg.
const std::vector<std::string> PARENT_OF_A_SLEEPER = {"/bin/sh", "-c", "sleep 30 & echo $!; wait"};

// Runs `argv` among `children` on a thread of its own; `first_line` gets the
// child's first line of output.
std::future<ChildResult> run_in_background(ChildProcesses& children, std::vector<std::string> argv,
                                           std::promise<std::string>& first_line) {
  return std::async(std::launch::async, [&children, argv = std::move(argv), &first_line] {
    ChildOutput output;
    bool told = false;
    output.on_output_line = [&](std::string_view line) {
      if (!told) first_line.set_value(std::string(line));
      told = true;
    };
    return children.run(argv, output);
  });
}

TEST(ChildProcess, KeepsAtMostTheCapOfAChattyChildsOutput) {
  ChildProcesses children;
  const ChildResult result = children.run({"/usr/bin/head", "-c", "40000000", "/dev/zero"}, ChildOutput{});
  EXPECT_EQ(result.exit_status, 0);  // read to its end, the rest dropped
  EXPECT_EQ(result.output.size(), ChildOutput{}.max_collected);
  EXPECT_EQ(ChildOutput{}.max_collected, 16u << 20);
}

// A descriptor another thread has opened without close-on-exec (as pipe()
// and accept() leave them on macOS until fcntl) stays out of every child,
// while the three standard streams arrive; the child lists what it holds.
TEST(ChildProcess, ChildrenGetOnlyTheirStandardStreams) {
  int leaked[2];
  ASSERT_EQ(::pipe(leaked), 0);  // deliberately inheritable
  const std::string list = "for fd in 0 1 2 " + std::to_string(leaked[0]) + " " + std::to_string(leaked[1]) +
                           "; do if { true <&$fd; } 2>/dev/null; then printf '%s ' $fd; fi; "
                           "done";
  ChildProcesses children;
  const ChildResult ran = children.run({"/bin/sh", "-c", list}, ChildOutput{});
  auto waiting = children.start_waiting({"/bin/sh", "-c", "read -r line; " + list});
  const ChildResult waited = children.run(std::move(waiting), "go\n", ChildOutput{});
  ::close(leaked[0]);
  ::close(leaked[1]);
  EXPECT_EQ(ran.output, "0 1 2 ");
  EXPECT_EQ(waited.output, "0 1 2 ");
}

TEST(ChildProcess, AWaitingChildTakesItsInputLaterOrIsEndedUnused) {
  ChildProcesses children;
  auto cat = children.start_waiting({"/bin/cat"});
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(cat->is_waiting());
  const ChildResult echoed = children.run(std::move(cat), "one\ntwo\n", ChildOutput{});
  EXPECT_EQ(echoed.exit_status, 0);
  EXPECT_EQ(echoed.output, "one\ntwo\n");

  const TempFolder temp;
  const auto pid_file = temp.path() / "waiting.pid";
  auto unused = children.start_waiting({"/bin/sh", "-c", "echo $$ > '" + pid_file.string() + "'; exec sleep 30"});
  const pid_t pid = pid_written_to(pid_file);
  ASSERT_GT(pid, 0);
  unused.reset();
  EXPECT_TRUE(ends_soon(pid));

  // One that ended before its input came: run, it just reports its end.
  auto gone = children.start_waiting({"/bin/sh", "-c", "exit 3"});
  for (int i = 0; i < 200 && gone->is_waiting(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(gone->is_waiting());
  EXPECT_EQ(children.run(std::move(gone), std::string(300000, 'x'), ChildOutput{}).exit_status, 3);
}

TEST(ChildProcess, TellsOnceForEachSilentStretch) {
  ChildProcesses children;
  ChildOutput output;
  int told = 0;
  std::vector<std::string> lines;
  output.quiet_notice = std::chrono::milliseconds(150);
  output.on_quiet = [&] { ++told; };
  output.on_output_line = [&](std::string_view line) { lines.emplace_back(line); };
  // Silent, a line, silent again, a line at once, then the end.
  const ChildResult result =
      children.run({"/bin/sh", "-c", "sleep 0.5; echo one; sleep 0.5; echo two; echo three"}, output);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(told, 2);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
}

// What the launcher's exit relies on: every child, running or waiting, ends
// with the children it started, and nothing starts afterwards.
TEST(ChildProcesses, EndAllEndsEveryChildWithItsOwnAndStartsNoMore) {
  ChildProcesses children;
  std::promise<std::string> sleeper;
  auto running = run_in_background(children, PARENT_OF_A_SLEEPER, sleeper);
  const pid_t grandchild = std::stoi(sleeper.get_future().get());
  auto waiting = children.start_waiting({"/bin/cat"});
  ASSERT_FALSE(children.stopping());

  children.end_all();
  EXPECT_TRUE(children.stopping());
  const ChildResult ended = running.get();
  EXPECT_EQ(ended.signal, SIGTERM);
  EXPECT_TRUE(ends_soon(grandchild));
  for (int i = 0; i < 200 && waiting->is_waiting(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(waiting->is_waiting());

  EXPECT_THROW(children.run({"/bin/true"}, ChildOutput{}), StoppingError);
  EXPECT_THROW(children.start_waiting({"/bin/cat"}), StoppingError);
}

// No state is shared between registries: one application's stop (or a
// test's) leaves another's children alone.
TEST(ChildProcesses, EachRegistryEndsOnlyItsOwnChildren) {
  ChildProcesses stopped, other;
  auto left_alone = other.start_waiting({"/bin/cat"});
  stopped.end_all();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(left_alone->is_waiting());
  EXPECT_FALSE(other.stopping());
  EXPECT_EQ(other.run(std::move(left_alone), "still here", ChildOutput{}).output, "still here");
  EXPECT_EQ(other.run({"/bin/echo", "started"}, ChildOutput{}).output, "started\n");
}

// Its destruction does not leave a child running, nor a thread following one
// with a registry that is gone.
TEST(ChildProcesses, DestroyingTheRegistryEndsWhatStillRunsAndWaitsForIt) {
  auto children = std::make_unique<ChildProcesses>();
  std::promise<std::string> sleeper;
  auto running = run_in_background(*children, PARENT_OF_A_SLEEPER, sleeper);
  const pid_t grandchild = std::stoi(sleeper.get_future().get());
  children.reset();
  EXPECT_EQ(running.wait_for(std::chrono::seconds(5)), std::future_status::ready);  // not the sleeper's 30
  EXPECT_EQ(running.get().signal, SIGTERM);
  EXPECT_TRUE(ends_soon(grandchild));
}

}  // namespace
}  // namespace quorvane
