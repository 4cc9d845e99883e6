#include "engine/waiting_engines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/json_text.h"
#include "support/process_checks.h"
#include "support/temp_folder.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ends_soon;

// An engine in `temp` that notes each start (its pid, one a line, in
// "starts"), then does `then`: by default, echoes the options it is given.
fs::path fake_engine(const TempFolder& temp, const std::string& then = "exec cat") {
  const fs::path program = temp.path() / "engine";
  std::ofstream(program) << "#!/bin/sh\necho $$ >> '" << (temp.path() / "starts").string() << "'\n" << then << "\n";
  fs::permissions(program, fs::perms::owner_all);
  return program;
}

std::vector<pid_t> starts(const TempFolder& temp) {
  std::vector<pid_t> pids;
  std::ifstream in(temp.path() / "starts");
  for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
  return pids;
}

// Its pids once `count` engines have started.
std::vector<pid_t> wait_for_starts(const TempFolder& temp, std::size_t count) {
  for (int i = 0; i < 200 && starts(temp).size() < count; ++i) std::this_thread::sleep_for(10ms);
  return starts(temp);
}

TEST(WaitingEngines, KeepsOneEngineForTheNextDownload) {
  const TempFolder temp;
  ChildProcesses children;
  WaitingEngines engines(children, fake_engine(temp));
  engines.prepare();
  engines.prepare();  // one waits at a time
  ASSERT_EQ(wait_for_starts(temp, 1).size(), 1u);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(starts(temp).size(), 1u);

  auto engine = engines.take();
  ASSERT_TRUE(engine);
  EXPECT_FALSE(engines.take());  // taken: the next download starts its own
  EXPECT_EQ(children.run(std::move(engine), "'--newline'\n", ChildOutput{}).output, "'--newline'\n");

  engines.prepare();  // the next look-up gets the next one ready
  EXPECT_EQ(wait_for_starts(temp, 2).size(), 2u);
  EXPECT_TRUE(engines.take());
}

// Many look-ups end at once: each asks for an engine ahead, and one is started.
TEST(WaitingEngines, LookUpsEndingTogetherStartOneEngine) {
  const TempFolder temp;
  ChildProcesses children;
  WaitingEngines engines(children, fake_engine(temp));
  std::latch ready(8);
  std::vector<std::thread> look_ups;
  for (int i = 0; i < 8; ++i) {
    look_ups.emplace_back([&] {
      ready.arrive_and_wait();
      engines.prepare();
    });
  }
  for (auto& look_up : look_ups) look_up.join();
  ASSERT_EQ(wait_for_starts(temp, 1).size(), 1u);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(starts(temp).size(), 1u);
  EXPECT_TRUE(engines.take());
}

// A download must never be handed an engine that cannot take its options.
TEST(WaitingEngines, HandsOutNoEngineThatIsStaleEndedOrNeverStarted) {
  {
    SCOPED_TRACE("stale");
    const TempFolder temp;
    ChildProcesses children;
    WaitingEngines engines(children, fake_engine(temp), 200ms);
    engines.prepare();
    const auto pids = wait_for_starts(temp, 1);
    ASSERT_EQ(pids.size(), 1u);
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(engines.take());
    EXPECT_TRUE(ends_soon(pids[0]));
  }
  {
    SCOPED_TRACE("ended on its own");
    const TempFolder temp;
    ChildProcesses children;
    WaitingEngines engines(children, fake_engine(temp, "exit 0"));
    engines.prepare();
    const auto pids = wait_for_starts(temp, 1);
    ASSERT_EQ(pids.size(), 1u);
    ASSERT_TRUE(ends_soon(pids[0]));
    EXPECT_FALSE(engines.take());
  }
  {
    SCOPED_TRACE("not startable");
    const TempFolder temp;
    ChildProcesses children;
    WaitingEngines engines(children, temp.path() / "no-engine");
    EXPECT_NO_THROW(engines.prepare());
    EXPECT_FALSE(engines.take());
  }
  {
    SCOPED_TRACE("the application stopping");
    const TempFolder temp;
    ChildProcesses children;
    WaitingEngines engines(children, fake_engine(temp));
    children.end_all();
    EXPECT_NO_THROW(engines.prepare());
    EXPECT_FALSE(engines.take());
    EXPECT_TRUE(starts(temp).empty());
  }
}

// An engine holds memory while it waits: unused, it does not stay.
TEST(WaitingEngines, AnUnusedEngineIsEndedInTimeOrWithItsOwner) {
  const TempFolder temp;
  ChildProcesses children;
  {
    WaitingEngines engines(children, fake_engine(temp), 150ms);
    engines.prepare();
    const auto pids = wait_for_starts(temp, 1);
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_TRUE(ends_soon(pids[0]));  // nobody took it: its timer ended it
  }
  auto engines = std::make_unique<WaitingEngines>(children, fake_engine(temp));
  engines->prepare();
  const auto pids = wait_for_starts(temp, 2);
  ASSERT_EQ(pids.size(), 2u);
  engines.reset();
  EXPECT_TRUE(ends_soon(pids[1]));
}

// A look-up's engine needs the engine's profile for its options: it starts
// once they are known, and is handed out for those options only.
TEST(WaitingEngines, HandsOutAnEngineOnlyForTheOptionsItWasStartedWith) {
  const TempFolder temp;
  ChildProcesses children;
  WaitingEngines engines(children, fake_engine(temp));
  const std::vector<std::string> look_up = {"-J", "--load-info-json", "-"};
  std::promise<void> learnt;
  engines.prepare_when_known([known = learnt.get_future().share(), look_up] {
    known.wait();
    return look_up;
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(starts(temp).empty());
  learnt.set_value();
  std::unique_ptr<WaitingChild> engine;
  for (int i = 0; i < 200 && !engine; ++i) {
    engine = engines.take(look_up);
    if (!engine) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(engine);
  EXPECT_EQ(children.run(std::move(engine), "{}", ChildOutput{}).output, "{}");

  engines.prepare(look_up);
  const auto pids = wait_for_starts(temp, 2);
  ASSERT_EQ(pids.size(), 2u);
  EXPECT_FALSE(engines.take());  // a download's options: not this engine's, which is ended
  EXPECT_TRUE(ends_soon(pids[1]));
}

// Once the engine's file has been replaced, an engine of the old file must
// not do the next look-up or download.
TEST(WaitingEngines, DiscardedEnginesEndAndAreNotHandedOut) {
  const TempFolder temp;
  ChildProcesses children;
  WaitingEngines engines(children, fake_engine(temp));
  engines.prepare();
  const auto pids = wait_for_starts(temp, 1);
  ASSERT_EQ(pids.size(), 1u);
  engines.discard_waiting();
  EXPECT_TRUE(ends_soon(pids[0]));
  EXPECT_FALSE(engines.take());
  engines.prepare();  // one of the new file
  ASSERT_EQ(wait_for_starts(temp, 2).size(), 2u);
  EXPECT_TRUE(engines.take());
}

TEST(EngineConfiguration, IsReadBackAsTheSameArguments) {
  const std::vector<std::string> arguments = {
      "plain", "two words", "it's", "say \"hi\"", "#no comment", "back\\slash", "line\r",
      "%(title).160B [%(id)s].%(ext)s", "", "caf\xC3\xA9", "$HOME `x`"};
  // Read as the engine reads its configuration: Python's shlex, comments on.
  ChildProcesses children;
  auto reader = children.start_waiting(
      {"/usr/bin/python3", "-c",
       "import json, shlex, sys; print(json.dumps(shlex.split(sys.stdin.read(), comments=True)))"});
  const ChildResult read = children.run(std::move(reader), engine_configuration(arguments), ChildOutput{});
  ASSERT_EQ(read.exit_status, 0);
  EXPECT_EQ(Json::parse(read.output), Json(arguments));
}

}  // namespace
}  // namespace quorvane
