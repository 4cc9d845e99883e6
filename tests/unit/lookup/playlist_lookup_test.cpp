/*
 * Checks how the engine's JSON for a playlist becomes a PlaylistCard, and how look_up_playlist
 * keeps and shares that card. The card tests hand build_playlist_card a recorded fixture or
 * hand-made JSON, then compare fields, counts and failure kinds. The look-up test runs two threads
 * against an engine that blocks until released, so its run count shows whether they shared one
 * answer. The last test drives PlaylistCards alone and passes in each time itself, so expiry is
 * tested without waiting.
 */
#include "lookup/playlist_lookup.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "common/failure.h"
#include "common/sentences.h"
#include "engine/engine.h"
#include "links/link_shape.h"
#include "lookup/lookup_turns.h"
#include "lookup/playlist_cards.h"

namespace quorvane {
namespace {

// The list id is also the fixture's file name, so an id used here must match a file in the
// fixtures folder.
Json fixture(const std::string& list_id) {
  std::ifstream in(std::string(QUORVANE_ENGINE_FIXTURES) + "/" + list_id + ".json");
  return Json::parse(in);
}

// Makes a playlist of `entries` items whose ids follow their position, so a test can tell which
// ones were kept. A null `total` leaves playlist_count out altogether instead of writing a null.
Json list_of(std::size_t entries, Json total = Json()) {
  Json info{{"_type", "playlist"}, {"id", "PLbig"}, {"title", "Big"}, {"entries", Json::array()}};
  if (!total.is_null()) info["playlist_count"] = total;
  for (std::size_t i = 0; i < entries; ++i) {
    std::string id = std::to_string(i);
    // Pads the number to eight digits, giving the eleven characters of a YouTube video id: entry
    // 42 becomes Big00000042. The index must not exceed eight digits, or the unsigned subtraction
    // wraps.
    id = "Big" + std::string(8 - id.size(), '0') + id;
    info["entries"].push_back(Json{{"_type", "url"}, {"id", id}, {"title", id}});
  }
  return info;
}

TEST(PlaylistCard, ReadsEachEntryAndMarksThoseTheListCannotSave) {
  const PlaylistCard card = build_playlist_card(fixture("PLstandInMixed"), "https://youtube.com/playlist?list=PLstandInMixed");
  EXPECT_EQ(card.id, "PLstandInMixed");
  EXPECT_EQ(card.title, "Stand-in: odd / entries?");
  EXPECT_EQ(card.channel, "Stand-in channel");
  EXPECT_EQ(card.count, 10) << "the list's own total, not the entries the engine was asked for";
  EXPECT_EQ(card.url, "https://youtube.com/playlist?list=PLstandInMixed");
  const struct {
    const char* id;
    const char* reason;  // "" when it can be saved
  } expected[] = {
      {"StandMix001", ""},
      {"StandMix002", "Private video"},
      {"StandMix003", "Members only"},
      {"StandMix004", "Deleted video"},
      {"StandMix005", "Premium only"},
      {"StandMix006", "Private video"},
      {"StandMix007", ""},
      {"StandMix001", ""},  // the list holds it twice: the card shows it twice
  };
  // Must stop the test on a mismatch: the loop below uses the card's indexes to read `expected`.
  ASSERT_EQ(card.entries.size(), std::size(expected));
  for (std::size_t i = 0; i < card.entries.size(); ++i) {
    SCOPED_TRACE(i);
    const PlaylistEntry& entry = card.entries[i];
    EXPECT_EQ(entry.id, expected[i].id);
    EXPECT_EQ(entry.unavailable.value_or(""), expected[i].reason);
    // Built from the id, not the entry's link (a Short's is /shorts/).
    EXPECT_EQ(entry.url, std::string("https://www.youtube.com/watch?v=") + expected[i].id);
  }
  EXPECT_EQ(card.entries[0].duration_text, "1:01");
  EXPECT_EQ(card.entries[0].thumbnail, "https://i.ytimg.com/vi/StandMix001/hqdefault.jpg") << "the largest";
  EXPECT_EQ(card.entries[0].channel, "Stand-in channel");
  EXPECT_EQ(card.entries[1].duration_text, "") << "unknown, not 0:00";
  EXPECT_EQ(card.entries[1].thumbnail, "");
}

TEST(PlaylistCard, KeepsTheFirstEntriesAndCountsWhatTheEngineKnows) {
  // The count is the larger of the engine's total and the entries kept, after the cut at 500. So
  // 600 entries without a total count as 500, a total of 900 stands beside 500 kept, and a total
  // of 2 gives way to 5 listed.
  const struct {
    std::size_t entries;
    Json total;
    std::size_t kept;
    long long count;
  } cases[] = {
      {3, Json(), 3, 3},        // no total: the entries listed
      {3, Json(24), 3, 24},     // the engine was asked for fewer
      {600, Json(), 500, 500},  // only the first 500 are read
      {500, Json(900), 500, 900},
      {5, Json(2), 5, 5},       // never fewer than listed
      {4, Json("many"), 4, 4},  // no number
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::to_string(test.entries) + " " + test.total.dump());
    const PlaylistCard card = build_playlist_card(list_of(test.entries, test.total), "u");
    EXPECT_EQ(card.entries.size(), test.kept);
    EXPECT_EQ(card.count, test.count);
    // A list of just the kept length ends in the id expected last. For 600 entries that is
    // Big00000499, which shows that the front of the list was kept and not its tail.
    EXPECT_EQ(card.entries.back().id, list_of(test.kept)["entries"].back()["id"].get<std::string>()) << "in the list's order";
  }
}

TEST(PlaylistCard, ReadsEntriesOfEveryShapeTheEngineGives) {
  Json info{{"_type", "playlist"}, {"id", "PLshapes"}, {"entries", Json::array({
      // A generic page's entry: a full video record, no duration nor thumbnails.
      Json{{"id", "DashVideo01"}, {"title", "Local list (1)"}, {"formats", Json::array()}, {"playlist_index", 1}},
      // A page of embedded players: the link alone names the video.
      Json{{"_type", "url"}, {"ie_key", "Youtube"}, {"url", "https://www.youtube.com/embed/abcdefghijk"}},
      Json{{"_type", "url"}, {"url", "not a link"}},
      Json("not an entry"),
      Json{{"id", "NoTitle0001"}, {"title", nullptr}, {"duration", 3725}},
  })}};
  const PlaylistCard card = build_playlist_card(info, "u");
  // `info` has neither a title nor a channel, so both come from the fallback sentences.
  EXPECT_EQ(card.title, sentences::UNTITLED_PLAYLIST);
  EXPECT_EQ(card.channel, sentences::DEFAULT_CHANNEL);
  ASSERT_EQ(card.entries.size(), 4u) << "what is no object is no entry";
  EXPECT_EQ(card.entries[0].id, "DashVideo01");
  EXPECT_EQ(card.entries[0].url, "https://www.youtube.com/watch?v=DashVideo01");
  EXPECT_FALSE(card.entries[0].unavailable);
  EXPECT_EQ(card.entries[1].id, "abcdefghijk");
  EXPECT_EQ(card.entries[1].title, sentences::UNTITLED_VIDEO);
  EXPECT_EQ(card.entries[2].id, "");
  EXPECT_EQ(card.entries[2].unavailable.value_or(""), sentences::ENTRY_UNAVAILABLE) << "nothing to save it by";
  // The bare string was skipped, so the fifth item of the JSON is entry 3 of the card. Its 3725
  // seconds are 1 hour, 2 minutes and 5 seconds.
  EXPECT_EQ(card.entries[3].duration_text, "1:02:05");
}

TEST(PlaylistCard, RefusesWhatIsNoListAMixAndAnEmptyList) {
  // The mix carries two usable entries, so its refusal cannot come from being empty. A playlist
  // without an `entries` key is refused just as one with an empty array is, while JSON that is no
  // playlist at all counts as a bad link.
  const struct {
    Json info;
    FailureKind kind;
  } cases[] = {
      {Json{{"id", "abcdefghijk"}, {"title", "A video"}}, FailureKind::InvalidLink},
      {Json::array(), FailureKind::InvalidLink},
      {Json(), FailureKind::InvalidLink},
      {Json{{"_type", "playlist"}, {"id", "RDabcdefghijk"}, {"title", "Mix - x"}, {"entries", list_of(2)["entries"]}},
       FailureKind::Mix},
      {Json{{"_type", "playlist"}, {"id", "PLempty"}, {"entries", Json::array()}}, FailureKind::Unavailable},
      {Json{{"_type", "playlist"}, {"id", "PLnone"}}, FailureKind::Unavailable},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.info.dump());
    // Only a FailureError is caught; an exception of another type leaves the test body and fails
    // the test.
    try {
      build_playlist_card(test.info, "u");
      ADD_FAILURE() << "accepted";
    } catch (const FailureError& failure) {
      EXPECT_EQ(failure.kind(), test.kind);
    }
  }
}

// An engine whose list look-ups wait until released, counting them.
struct HeldListEngine : Engine {
  // Guards the fields below while look-ups run. The test reads them without it only after joining
  // both threads.
  std::mutex lock;
  // Serves two kinds of waiter, look-ups waiting for `open` and the test waiting for `runs`, hence
  // notify_all in both places.
  std::condition_variable changed;
  // Stays true once set, so a look-up made after release() would not block but would still be
  // counted.
  bool open = false;
  int runs = 0;
  std::vector<std::string> links;
  std::vector<LookupSettings> settings;

  // Records the call before blocking, so wait_for_runs() can see a look-up that is still under
  // way. The wait gives up the mutex, which lets release() and further look-ups in.
  Json look_up(const std::string& url, const LookupSettings& given) override {
    std::unique_lock<std::mutex> hold(lock);
    ++runs;
    links.push_back(url);
    settings.push_back(given);
    changed.notify_all();
    changed.wait(hold, [&] { return open; });
    return fixture("PLstandInAll24");
  }
  std::optional<EngineResult> download(const std::string&, const DownloadSettings&, const Hooks&) override {
    return std::nullopt;
  }
  void release() {
    const std::lock_guard<std::mutex> hold(lock);
    open = true;
    changed.notify_all();
  }
  // Returns false after 30 seconds, so a look-up that never starts fails the test instead of
  // hanging it.
  bool wait_for_runs(int count) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(30), [&] { return runs >= count; });
  }
};

TEST(PlaylistLookUp, OneFlatLookUpServesThoseAskingTogetherAndAfter) {
  HeldListEngine engine;
  PlaylistCards cards;
  LookupTurns turns;
  const PlaylistLink list{.list_id = "PLstandInAll24",
                          .engine_link = "https://www.youtube.com/playlist?list=PLstandInAll24"};
  PlaylistCard first, second;
  std::thread asking([&] { first = look_up_playlist("link one", list, engine, cards, turns); });
  // Makes sure the first look-up is inside the engine before the second thread starts.
  ASSERT_TRUE(engine.wait_for_runs(1));
  // Whether the second comes while the first runs (it shares its turn) or
  // after (the kept card answers), the engine is asked once.
  std::thread sharing([&] { second = look_up_playlist("link two", list, engine, cards, turns); });
  // Has to come before the joins: the first thread is blocked in look_up() until `open` is set, so
  // joining it earlier would never return.
  engine.release();
  asking.join();
  sharing.join();
  EXPECT_EQ(first.entries.size(), 24u);
  EXPECT_EQ(first.url, "link one");
  EXPECT_EQ(second.url, "link two") << "each answer carries its own link";
  EXPECT_EQ(second.entries, first.entries);
  // Both threads are done, so no running turn is left to share and only the kept card can spare
  // the engine a second run.
  const PlaylistCard again = look_up_playlist("link three", list, engine, cards, turns);
  EXPECT_EQ(again.entries, first.entries);
  EXPECT_EQ(engine.runs, 1) << "one look-up, kept";
  ASSERT_EQ(engine.links.size(), 1u);
  EXPECT_EQ(engine.links[0], list.engine_link);
  EXPECT_FALSE(engine.settings[0].video_not_playlist);
  // Asks the engine for no more than the 500 entries a card keeps.
  EXPECT_EQ(engine.settings[0].playlist_items, "1:500");
}

TEST(PlaylistCards, AnswerForTenMinutesAndHoldTheLatestLists) {
  PlaylistCards cards;
  const auto now = PlaylistCards::Clock::now();
  cards.keep("PLa", PlaylistCard{.id = "PLa"}, now);
  EXPECT_TRUE(cards.recent_card("PLa", now + std::chrono::minutes(9)));
  // The limit itself is excluded: a card aged exactly CARD_FOR is no longer given.
  EXPECT_FALSE(cards.recent_card("PLa", now + PlaylistCards::CARD_FOR));
  EXPECT_FALSE(cards.recent_card("PLa", now - std::chrono::seconds(1))) << "a clock set back";
  EXPECT_FALSE(cards.recent_card("PLb", now));
  // Keeps MAX_CARDS + 1 more lists, each a second newer than the one before. With PLa that is two
  // over the limit, so PLa and PL0 drop out and PL1 is the oldest left.
  for (std::size_t i = 0; i <= PlaylistCards::MAX_CARDS; ++i) {
    cards.keep("PL" + std::to_string(i), PlaylistCard{}, now + std::chrono::seconds(static_cast<long>(i) + 1));
  }
  // Has to lie after the last keep, at MAX_CARDS + 1 seconds, because a card is not given for a
  // time before it was kept.
  const auto later = now + std::chrono::minutes(1);
  EXPECT_FALSE(cards.recent_card("PLa", later)) << "the oldest goes first";
  EXPECT_FALSE(cards.recent_card("PL0", later));
  EXPECT_TRUE(cards.recent_card("PL1", later));
  EXPECT_TRUE(cards.recent_card("PL" + std::to_string(PlaylistCards::MAX_CARDS), later));
}

}  // namespace
}  // namespace quorvane
