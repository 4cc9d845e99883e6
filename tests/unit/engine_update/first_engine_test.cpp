// What look-ups and downloads wait for while a packaged copy fetches its
// first engine: how each piece of news moves the wait, what a look-up or a
// download held by it ends with, and that the updates tell it how their
// checks went. Waits are seen begin (FirstEngine::waiting) before the test
// settles them, so no case depends on the machine's speed.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "api/engine_update_json.h"
#include "common/failure.h"
#include "common/sentences.h"
#include "engine_update/awaited_engine.h"
#include "engine_update/engine_updates.h"
#include "engine_update/first_engine.h"
#include "support/eventually.h"

namespace quorvane {
namespace {

using namespace std::chrono;
using testing::eventually;
using State = FirstEngine::State;
using Start = FirstEngine::Start;
using News = std::function<void(FirstEngine&)>;

const News judged_usable = [](FirstEngine& first) { first.judged(true); };
const News judged_old = [](FirstEngine& first) { first.judged(false); };
const News began = [](FirstEngine& first) { first.fetch_began(); };
const News fetched = [](FirstEngine& first) { first.fetched(); };
const News unreachable = [](FirstEngine& first) { first.fetch_failed("unreachable"); };
const News off = [](FirstEngine& first) { first.updates_off("off"); };

TEST(FirstEngine, EachPieceOfNewsMovesTheWaitAsItShould) {
  const struct {
    std::string what;
    Start start;
    std::vector<News> news;
    FirstEngine::Standing expected;
    Json wire;  // /api/engine's "firstEngine"
  } cases[] = {
      {"the source tree's engine", Start::Ready, {}, {State::Ready}, nullptr},
      {"once ready, nothing undoes it", Start::Ready, {unreachable, off, judged_old}, {State::Ready}, nullptr},
      {"no engine yet", Start::NoEngine, {}, {State::Waiting}, "fetching"},
      {"no engine, fetched", Start::NoEngine, {began, fetched}, {State::Ready}, nullptr},
      {"no engine, the fetch failed", Start::NoEngine, {began, unreachable}, {State::Failed, "unreachable"}, "failed"},
      {"no engine, failed, then tried again", Start::NoEngine, {unreachable, began}, {State::Waiting}, "fetching"},
      {"no engine, tried again and fetched", Start::NoEngine, {unreachable, began, fetched}, {State::Ready}, nullptr},
      {"no engine and no updates", Start::NoEngine, {off}, {State::Failed, "off"}, "failed"},
      {"an engine found, not yet judged", Start::Judge, {}, {State::Judging}, nullptr},
      {"an engine found that will do", Start::Judge, {judged_usable}, {State::Ready}, nullptr},
      {"an engine found that is too old", Start::Judge, {judged_old}, {State::Waiting}, "fetching"},
      {"too old, then fetched", Start::Judge, {judged_old, fetched}, {State::Ready}, nullptr},
      {"too old and no updates: used as it is", Start::Judge, {judged_old, off}, {State::Ready}, nullptr},
      {"no updates before it was judged", Start::Judge, {off, judged_old}, {State::Ready}, nullptr},
      // The check may end before the engine's version is learnt.
      {"a failure before it was judged old", Start::Judge, {unreachable, judged_old},
       {State::Failed, "unreachable"}, "failed"},
      {"a failure before it was judged usable", Start::Judge, {unreachable, judged_usable}, {State::Ready}, nullptr},
      {"a failure forgotten by the next check", Start::Judge, {unreachable, began, judged_old}, {State::Waiting},
       "fetching"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    FirstEngine first(test.start);
    for (const News& news : test.news) news(first);
    EXPECT_EQ(first.standing(), test.expected);
    EXPECT_EQ(first_engine_json(first.standing()), test.wire);
  }
  EXPECT_EQ(first_engine_json(std::nullopt), nullptr);
}

// Records what reaches it, so that a test sees whether the wait let it through.
struct CountingEngine : Engine {
  std::atomic<int> look_ups = 0, downloads = 0, prepared = 0;
  std::atomic<long long> time_limit_ms = -1;
  Json look_up(const std::string&, const LookupSettings& settings) override {
    time_limit_ms = settings.time_limit.count();
    ++look_ups;
    return Json{{"id", "abc"}};
  }
  std::optional<EngineResult> download(const std::string&, const DownloadSettings&, const Hooks&) override {
    ++downloads;
    return std::nullopt;
  }
  void prepare_download() override { ++prepared; }
  void prepare_look_up() override { ++prepared; }
};

// What a call held by the wait ended with: "" for the engine's own answer,
// "cancelled", or the failure's code and sentence.
std::string ending(const std::function<void()>& call) {
  try {
    call();
    return "";
  } catch (const DownloadCancelled&) {
    return "cancelled";
  } catch (const FailureError& failure) {
    return std::string(failure_code(failure.kind())) + ": " + failure.what();
  }
}

TEST(FirstEngine, ALookUpOrDownloadWaitsThenRunsOrEndsWithTheReason) {
  const std::string still = "runtime-missing: " + std::string(sentences::ENGINE_BEING_FETCHED.text);
  const struct {
    std::string what;
    bool download;
    News settle;  // once the call is seen waiting; none: it runs out of time
    bool cancel;
    std::string expected;
  } cases[] = {
      {"a look-up, the engine then in place", false, fetched, false, ""},
      {"a look-up, the fetch then failed", false, unreachable, false, "runtime-missing: unreachable"},
      {"a look-up past its time limit", false, nullptr, false, still},
      {"a download, the engine then in place", true, fetched, false, ""},
      {"a download, the fetch then failed", true, unreachable, false, "runtime-missing: unreachable"},
      {"a download past its silence limit", true, nullptr, false, still},
      {"a download cancelled while it waits", true, nullptr, true, "cancelled"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    FirstEngine first(Start::NoEngine);
    CountingEngine engine;
    AwaitedEngine awaited(engine, first);
    awaited.prepare_look_up();
    awaited.prepare_download();
    EXPECT_EQ(engine.prepared, 0) << "nothing is started ahead of an engine that is not there";
    // Without news the call must end by its own limit: a short one then.
    const milliseconds limit = test.settle ? minutes(10) : milliseconds(100);
    std::atomic<bool> cancelled = false;
    std::atomic<int> awaiting_said = 0;  // the job says why it waits
    std::future<std::string> ended = std::async(std::launch::async, [&] {
      return ending([&] {
        if (test.download) {
          DownloadSettings settings;
          settings.silence_limit = test.cancel ? minutes(10) : limit;
          Engine::Hooks hooks;
          hooks.cancelled = &cancelled;
          hooks.awaiting_engine_hook = [&] { ++awaiting_said; };
          awaited.download("https://www.youtube.com/watch?v=abc", settings, hooks);
        } else {
          awaited.look_up("https://www.youtube.com/watch?v=abc", LookupSettings{.time_limit = limit});
        }
      });
    });
    if (test.settle || test.cancel) {
      ASSERT_TRUE(eventually([&] { return first.waiting() == 1; }));
      EXPECT_EQ(engine.look_ups + engine.downloads, 0);
      if (test.settle) test.settle(first);
      if (test.cancel) cancelled = true;
    }
    EXPECT_EQ(ended.get(), test.expected);
    EXPECT_EQ(awaiting_said, test.download ? 1 : 0);
    const bool ran = test.expected.empty();
    EXPECT_EQ(engine.look_ups + engine.downloads, ran ? 1 : 0);
    if (ran && !test.download) {
      // The wait counts against the look-up's own limit.
      EXPECT_GT(engine.time_limit_ms, 0);
      EXPECT_LE(engine.time_limit_ms, duration_cast<milliseconds>(limit).count());
    }
    awaited.prepare_download();
    EXPECT_EQ(engine.prepared, ran ? 1 : 0);
  }
  // With the engine there, or none to come, a download has nothing to wait for.
  for (const auto& [what, first] : {std::pair{"ready", Start::Ready}, std::pair{"failed", Start::NoEngine}}) {
    SCOPED_TRACE(what);
    FirstEngine standing(first);
    if (first == Start::NoEngine) unreachable(standing);
    CountingEngine engine;
    AwaitedEngine awaited(engine, standing);
    int awaiting_said = 0;
    Engine::Hooks hooks;
    hooks.awaiting_engine_hook = [&] { ++awaiting_said; };
    ending([&] { awaited.download("https://www.youtube.com/watch?v=abc", DownloadSettings{}, hooks); });
    EXPECT_EQ(awaiting_said, 0);
  }
}

TEST(FirstEngine, TheUpdatesTellItThatNoneWillComeAndTurningOffIsReactedTo) {
  // --no-engine-update without an engine: the launcher's reaction runs once.
  {
    FirstEngine first(Start::NoEngine);
    EngineUpdates updates;
    updates.tell(first);
    int reactions = 0;
    updates.when_turned_off([&reactions] { ++reactions; });
    updates.turn_off();
    updates.turn_off();
    EXPECT_EQ(reactions, 1);
    EXPECT_EQ(first.standing(),
              (FirstEngine::Standing{State::Failed, std::string(sentences::PACKAGED_ENGINE_OFF)}));
    EXPECT_EQ(updates.first_engine(), first.standing());
  }
  // The settings turn updates off: no check begins, and the wait ends with why.
  {
    // Both live as long as the process, as the checking thread that uses them does.
    FirstEngine& first = *new FirstEngine(Start::NoEngine);
    EngineUpdates& updates = *new EngineUpdates;
    updates.tell(first);
    EngineUpdates::Wiring wiring;
    wiring.allowed = [] { return false; };
    updates.start(std::move(wiring));
    ASSERT_TRUE(eventually([&] { return first.standing().state == State::Failed; }));
    EXPECT_EQ(first.standing().sentence, sentences::NO_ENGINE_UPDATES_OFF);
    EXPECT_EQ(updates.status().state, EngineUpdateStatus::State::Off);
  }
  // Updates that wait for no engine say so.
  EXPECT_EQ(EngineUpdates().first_engine(), std::nullopt);
}

}  // namespace
}  // namespace quorvane
