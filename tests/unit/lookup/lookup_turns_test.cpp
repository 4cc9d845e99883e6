#include "lookup/lookup_turns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "common/failure.h"
#include "engine/engine.h"
#include "engine/error_wording.h"
#include "links/link_shape.h"
#include "lookup/inspection.h"
#include "lookup/lookup_records.h"
#include "support/temp_folder.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;

// An engine whose look-ups take `takes` and note how many ran at once and
// how many ran in all; each answers the record of the video its link names,
// or fails with `failure` when that is set.
struct CountingEngine : Engine {
  std::chrono::milliseconds takes = 100ms;
  std::string failure;
  std::atomic<int> live{0}, most{0}, runs{0};

  Json look_up(const std::string& url, const LookupSettings&) override {
    ++runs;
    const int now = ++live;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(takes);
    --live;
    if (!failure.empty()) throw EngineError(failure);
    const std::string id = url.substr(url.size() - 11);
    return Json{{"id", id}, {"title", "Title of " + id}, {"channel", "A channel"}};
  }
  std::optional<EngineResult> download(const std::string&, const DownloadSettings&, const Hooks&) override {
    return {};
  }
};

// What each of `links` got, in order: the card's text or the failure's.
std::vector<std::string> look_up_together(const std::vector<std::string>& links, Engine& engine) {
  const TempFolder temp;
  LookupRecords records(temp.path() / "records");
  LookupTurns turns;
  std::vector<std::string> answers(links.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < links.size(); ++i) {
    threads.emplace_back([&, i] {
      try {
        const VideoCard card = inspect_video(links[i], link_shape(links[i]), engine, records, turns);
        answers[i] = card.id + " " + card.title + " " + card.url;
      } catch (const std::exception& failure) {
        answers[i] = failure.what();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  return answers;
}

TEST(LookupTurns, AtMostFourEnginesRunAndTheOthersWaitTheirTurn) {
  CountingEngine engine;
  std::vector<std::string> links;
  for (int n = 0; n < 20; ++n) {
    char id[12];
    std::snprintf(id, sizeof id, "Video%06d", n);
    links.push_back(std::string("https://youtu.be/") + id);
  }
  const auto answers = look_up_together(links, engine);
  EXPECT_EQ(engine.runs, 20);
  EXPECT_EQ(engine.most, LookupTurns::MAX_RUNNING);
  for (std::size_t i = 0; i < links.size(); ++i) {
    const std::string id = links[i].substr(links[i].size() - 11);
    EXPECT_EQ(answers[i], id + " Title of " + id + " " + links[i]);
  }
}

TEST(LookupTurns, LookUpsOfOneVideoAtOnceShareOneEngineAndItsAnswer) {
  const struct {
    const char* name;
    std::string failure;
    std::string answer;
  } cases[] = {
      {"a card", "", "SameVideo01 Title of SameVideo01 https://youtu.be/SameVideo01"},
      {"a failure", "ERROR: [youtube] SameVideo01: Private video", "ERROR: [youtube] SameVideo01: Private video"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    CountingEngine engine;
    engine.failure = test.failure;
    const auto answers = look_up_together(std::vector<std::string>(5, "https://youtu.be/SameVideo01"), engine);
    EXPECT_EQ(engine.runs, 1);
    EXPECT_EQ(answers, std::vector<std::string>(5, test.answer));
  }
}

TEST(LookupTurns, NoTurnWithinTheTimeLimitIsTheTimedOutFailure) {
  LookupTurns turns(1);
  std::mutex gate;
  gate.lock();
  std::atomic<bool> running{false};
  std::thread holder([&] {
    turns.take_turn("Holder00001", 10s, [&](std::chrono::milliseconds) {
      running = true;
      const std::lock_guard<std::mutex> wait(gate);  // until the test lets go
      return VideoCard{.id = "Holder00001"};
    });
  });
  while (!running) std::this_thread::sleep_for(1ms);

  std::atomic<int> ran{0};
  const auto never = [&](std::chrono::milliseconds) {
    ++ran;
    return VideoCard{};
  };
  for (const char* video : {"Another0001", "Holder00001"}) {  // waiting for a turn, then for a shared answer
    SCOPED_TRACE(video);
    const auto began = std::chrono::steady_clock::now();
    try {
      turns.take_turn(video, 50ms, never);
      ADD_FAILURE() << "answered";
    } catch (const FailureError& failure) {
      EXPECT_EQ(failure.kind(), FailureKind::TimedOut);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - began, 50ms);
  }
  gate.unlock();
  holder.join();
  EXPECT_EQ(ran, 0);

  // The turn that comes late gives the look-up only what is left of its time.
  std::chrono::milliseconds given{};
  turns.take_turn("Another0001", 5s, [&](std::chrono::milliseconds left) {
    given = left;
    return VideoCard{};
  });
  EXPECT_GT(given, 4s);
  EXPECT_LE(given, 5s);
}

}  // namespace
}  // namespace quorvane
