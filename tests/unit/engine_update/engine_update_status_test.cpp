// The engine's update as /api/engine tells it: the state while updates are
// turned off, and whether an engine counts as up to date on a given day.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "api/engine_update_json.h"
#include "engine_update/engine_today.h"
#include "engine_update/engine_updates.h"

namespace quorvane {
namespace {

using namespace std::chrono;
using S = EngineUpdateStatus::State;

// Started checks run on a thread that lives as long as the process: the
// object is never destroyed, as in the application (that thread holds it).
EngineUpdates& lasting_updates() { return *new EngineUpdates; }

// A wiring that only asks the settings: no check may begin with it.
EngineUpdates::Wiring asking(std::function<bool()> allowed) {
  EngineUpdates::Wiring wiring;
  wiring.allowed = std::move(allowed);
  return wiring;
}

TEST(EngineUpdateStatus, UpdatesTurnedOffSayOffAndStartNothing) {
  // Never started: no check this run, but not turned off either.
  EXPECT_EQ(EngineUpdates().status().state, S::None);

  // The command line turns them off for the run, and nothing starts after.
  EngineUpdates flagged;
  flagged.turn_off();
  flagged.check_now();
  EXPECT_EQ(flagged.status().state, S::Off);
  std::atomic<int> asked = 0;
  flagged.start(asking([&asked] {
    ++asked;
    return false;
  }));
  EXPECT_EQ(flagged.status().state, S::Off);
  EXPECT_EQ(asked, 0) << "started although turned off";

  // The settings turn them off, and on again, between two asks. They are
  // turned on only once the check at start has been refused, so that no
  // check begins with this wiring.
  EngineUpdates& set = lasting_updates();
  static std::atomic<bool> allowed, refused_at_start;
  static std::thread::id test_thread;
  allowed = false;
  refused_at_start = false;
  test_thread = std::this_thread::get_id();
  set.start(asking([] {
    const bool answer = allowed;
    if (std::this_thread::get_id() != test_thread) refused_at_start = true;
    return answer;
  }));
  EXPECT_EQ(set.status().state, S::Off);
  set.check_now();  // the settings say no
  EXPECT_EQ(set.status().state, S::Off);
  const auto until = steady_clock::now() + seconds(60);
  while (!refused_at_start && steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(5));
  ASSERT_TRUE(refused_at_start);
  allowed = true;
  EXPECT_EQ(set.status().state, S::None);
  EXPECT_EQ(to_json_text(to_json({.state = S::Off})), R"({"state": "off", "version": null, "error": null})");
}

TEST(EngineUpdateStatus, TheDayComesFromTheClockGiven) {
  EngineUpdates updates;
  const sys_days fixed = year(2026) / November / 17;
  updates.set_clock([fixed] { return fixed; });
  EXPECT_EQ(updates.today(), fixed);
}

TEST(EngineUpdateStatus, AnEngineOlderThan90DaysIsNotUpToDate) {
  const JsRuntime deno{"deno", "/usr/bin/deno", "2.9.6"};
  const struct {
    const char* what;
    EngineProfile profile;
    const char* today;
    bool up_to_date;
  } cases[] = {
      {"current, the day before its warning", {"2026.08.19", deno, true}, "2026-11-16", true},
      {"current, from the day of its warning", {"2026.08.19", deno, true}, "2026-11-17", false},
      {"a newer one on that day", {"2026.10.01", deno, true}, "2026-11-17", true},
      {"a nightly by its day", {"2026.08.19.232744", deno, false}, "2026-11-17", false},
      {"fresh but no runtime", {"2026.11.01", {}, true}, "2026-11-17", false},
      {"fresh but below the minimum", {"2026.08.18", deno, true}, "2026-08-20", false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(engine_up_to_date(test.profile, day_from_text(test.today).value()), test.up_to_date);
  }
}

}  // namespace
}  // namespace quorvane
