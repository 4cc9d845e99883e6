#include "engine/waiting_engines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/json_text.h"
#include "support/eventually.h"
#include "support/process_checks.h"
#include "support/temp_folder.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ends_soon;
using testing::eventually;

// An engine in `temp` that notes each start (its pid, one a line, in
// "starts"), then does `then`: by default, echoes the options it is given.
// Written under another name and renamed into place, so that no start finds
// it half written.
fs::path fake_engine(const TempFolder& temp, const std::string& then = "exec cat") {
  const fs::path program = temp.path() / "engine";
  const fs::path written = temp.path() / "engine.new";
  std::ofstream(written) << "#!/bin/sh\necho $$ >> '" << (temp.path() / "starts").string() << "'\n" << then << "\n";
  fs::permissions(written, fs::perms::owner_all);
  fs::rename(written, program);
  return program;
}

std::vector<pid_t> starts(const TempFolder& temp) {
  std::vector<pid_t> pids;
  std::ifstream in(temp.path() / "starts");
  for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
  return pids;
}

// Its pids once `count` engines have started (or the wait has run out).
std::vector<pid_t> wait_for_starts(const TempFolder& temp, std::size_t count) {
  eventually([&] { return starts(temp).size() >= count; });
  return starts(temp);
}

// The threads of this process.
std::size_t thread_count() {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// A case's engines, in a folder of their own, so that cases can run side by side.
struct CaseEngines {
  TempFolder temp;
  ChildProcesses children;
  std::optional<WaitingEngines> engines;  // ended before the children
};

// Runs `engine`, one that starts with "echo $$": the pid it printed.
pid_t worker_of(ChildProcesses& children, std::unique_ptr<WaitingChild> engine) {
  const std::string output = children.run(std::move(engine), "", ChildOutput{}).output;
  return static_cast<pid_t>(std::atoi(output.c_str()));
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
    SCOPED_TRACE("stale, and none can start in its place");
    const TempFolder temp;
    ChildProcesses children;
    const fs::path program = fake_engine(temp);
    WaitingEngines engines(children, program, 200ms);
    engines.prepare();
    const auto pids = wait_for_starts(temp, 1);
    ASSERT_EQ(pids.size(), 1u);
    fs::rename(program, temp.path() / "moved");
    ASSERT_TRUE(ends_soon(pids[0]));  // its time ran out
    EXPECT_FALSE(engines.take());
    EXPECT_EQ(starts(temp).size(), 1u);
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

// An engine holds memory while it waits: one whose time is up does not
// stay, and none outlives its owner or is started after it.
TEST(WaitingEngines, AnEngineEndsWhenItsTimeIsUpOrWithItsOwner) {
  const TempFolder temp;
  ChildProcesses children;
  {
    WaitingEngines engines(children, fake_engine(temp), 150ms);
    engines.prepare();
    const auto pids = wait_for_starts(temp, 2);  // the first, and one in its place
    ASSERT_GE(pids.size(), 2u);
    EXPECT_TRUE(ends_soon(pids[0]));  // nobody took it: the timer ended it
  }
  const auto started = starts(temp);
  for (const pid_t pid : started) EXPECT_TRUE(ends_soon(pid)) << pid;
  std::this_thread::sleep_for(600ms);  // four times their time: a timer left behind would start one
  EXPECT_EQ(starts(temp).size(), started.size());

  const TempFolder other;
  auto engines = std::make_unique<WaitingEngines>(children, fake_engine(other));
  engines->prepare();
  const auto pids = wait_for_starts(other, 1);
  ASSERT_EQ(pids.size(), 1u);
  engines.reset();
  EXPECT_TRUE(ends_soon(pids[0]));
}

// A look-up after an idle hour must be as warm as one after an idle minute:
// an engine whose time is up makes way for a fresh one, which the next
// look-up gets.
TEST(WaitingEngines, AFreshEngineTakesThePlaceOfOneWhoseTimeIsUp) {
  // The engine that waits is taken unless this thread is held up until the
  // moment one takes the place of another (the old one is stale, the new one
  // not in place yet): then the round is run again.
  bool taken = false;
  for (int round = 0; round < 5 && !taken; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const TempFolder temp;
    ChildProcesses children;
    WaitingEngines engines(children, fake_engine(temp, "echo $$\nexec cat"), 150ms);
    engines.prepare();
    const auto pids = wait_for_starts(temp, 3);  // the first, then two in turn in its place
    ASSERT_GE(pids.size(), 3u);
    EXPECT_TRUE(ends_soon(pids[0]));
    EXPECT_TRUE(ends_soon(pids[1]));
    auto engine = engines.take();
    if (!engine) continue;
    taken = true;
    const pid_t worker = worker_of(children, std::move(engine));
    const auto started = starts(temp);
    EXPECT_NE(std::find(started.begin() + 2, started.end(), worker), started.end())
        << worker << " is none of the engines started in place of the first two";
  }
  EXPECT_TRUE(taken);
}

// After a take the next work asks for its engine itself; after a discard no
// engine of the old file may start: either way the timer starts none, neither
// in place of one that waited nor to try again a start that failed.
TEST(WaitingEngines, ATakeOrADiscardEndsTheReplacing) {
  constexpr auto fresh_for = 100ms;
  const struct {
    const char* name;
    bool started;  // an engine waits as it acts; else its start failed (no program yet)
    void (*act)(WaitingEngines&);
  } cases[] = {
      {"taken", true, [](WaitingEngines& engines) { engines.take(); }},
      {"discarded", true, [](WaitingEngines& engines) { engines.discard_waiting(); }},
      {"taken before a try again", false, [](WaitingEngines& engines) { engines.take(); }},
      {"discarded before a try again", false, [](WaitingEngines& engines) { engines.discard_waiting(); }},
  };
  CaseEngines runs[std::size(cases)];
  std::size_t at_most[std::size(cases)] = {};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    CaseEngines& run = runs[i];
    const fs::path program = run.temp.path() / "engine";
    if (cases[i].started) fake_engine(run.temp);
    run.engines.emplace(run.children, program, fresh_for);
    run.engines->prepare();
    if (cases[i].started) {
      ASSERT_EQ(wait_for_starts(run.temp, 1).size(), 1u);
    }
    cases[i].act(*run.engines);
    if (!cases[i].started) fake_engine(run.temp);  // a try again would start it now
    // One that was being started as it acted may still come; none after it.
    at_most[i] = starts(run.temp).size() + 1;
  }
  // No event shows that none starts: the cases wait side by side, six times
  // their time, long past the first try again and several replacements.
  std::this_thread::sleep_for(6 * fresh_for);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_LE(starts(runs[i].temp).size(), at_most[i]);
    EXPECT_FALSE(runs[i].engines->take());
  }
}

// Each look-up readies the next engine: hundreds of look-ups must not each
// leave a thread behind (the application has a limit on its threads).
TEST(WaitingEngines, ManyPreparesAndTakesAddNoThread) {
  const TempFolder temp;
  ChildProcesses children;
  WaitingEngines engines(children, fake_engine(temp));
  const std::size_t before = thread_count();
  std::size_t most = before;
  int taken = 0;
  for (int i = 0; i < 400; ++i) {
    engines.prepare();
    if (auto engine = engines.take()) {
      ++taken;
      children.run(std::move(engine), "", ChildOutput{});
    }
    most = std::max(most, thread_count());
  }
  EXPECT_EQ(taken, 400);
  EXPECT_LE(most, before);
  EXPECT_EQ(starts(temp).size(), 400u);
}

// An engine that cannot wait (it dies at once) must not be started over and
// over in a loop; it is still tried again, less and less often.
TEST(WaitingEngines, AnEngineThatDiesAtOnceIsNotStartedOverAndOver) {
  const struct {
    const char* name;
    const char* then;
  } cases[] = {
      {"exits at once", "exit 0"},
      {"killed at once", "kill -KILL $$"},
  };
  constexpr auto fresh_for = 160ms;
  constexpr auto first_wait = fresh_for / 16;  // for it to die, and before the next try
  // Each try waits a first wait for it to die, then twice as long as the try
  // before it: the fifth start comes (1+1) + (1+2) + (1+4) + (1+8) first waits
  // after the first at the soonest (later if one is seen alive at first).
  constexpr std::size_t tries = 5;
  constexpr auto soonest = 19 * first_wait;
  using Clock = std::chrono::steady_clock;
  CaseEngines runs[std::size(cases)];
  Clock::time_point began[std::size(cases)];
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    began[i] = Clock::now();
    runs[i].engines.emplace(runs[i].children, fake_engine(runs[i].temp, cases[i].then), fresh_for);
    runs[i].engines->prepare();
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_GE(wait_for_starts(runs[i].temp, tries).size(), tries);  // tried again, and again
    const std::size_t count = starts(runs[i].temp).size();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began[i]);
    EXPECT_GE(elapsed, soonest) << count << " starts";
    // Two first waits at least between two starts (a loop would make hundreds).
    EXPECT_LE(count, 1 + static_cast<std::size_t>(elapsed / (2 * first_wait))) << count << " starts";
  }
}

// A start that failed (no program yet, say) is tried again unasked, so that
// the look-up after it is warm once the program is there.
TEST(WaitingEngines, AStartThatFailedIsTriedAgain) {
  const TempFolder temp;
  ChildProcesses children;
  WaitingEngines engines(children, temp.path() / "engine", 16s);  // tried again a second later
  engines.prepare();
  EXPECT_TRUE(starts(temp).empty());
  fake_engine(temp);
  ASSERT_EQ(wait_for_starts(temp, 1).size(), 1u);
  // The timer's start has begun; the engine is the owner's once that start has returned.
  ASSERT_TRUE(eventually([&] { return engines.is_waiting(); }));
  EXPECT_TRUE(engines.take());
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
  ASSERT_TRUE(eventually([&] { return (engine = engines.take(look_up)) != nullptr; }));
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

TEST(RetryWait, DoublesAfterEachFailureUpToItsLongestAndStartsOverAfterASuccess) {
  const struct {
    const char* name;
    std::chrono::milliseconds first, longest;
    std::vector<std::chrono::milliseconds> waits;  // after each failure in a row
  } cases[] = {
      {"doubles", 100ms, 1000ms, {100ms, 200ms, 400ms, 800ms, 1000ms, 1000ms}},
      {"reaches its longest exactly", 1ms, 4ms, {1ms, 2ms, 4ms, 4ms}},
      {"longest below the first", 50ms, 10ms, {50ms, 50ms}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RetryWait wait(c.first, c.longest);
    for (int run = 0; run < 2; ++run) {  // the second after a success
      std::vector<std::chrono::milliseconds> waits;
      for (std::size_t i = 0; i < c.waits.size(); ++i) waits.push_back(wait.failed());
      EXPECT_EQ(waits, c.waits);
      wait.succeeded();
    }
  }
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
