#include "lookup/lookup_records.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/file_reading.h"
#include "support/temp_folder.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = LookupRecords::Clock;

const Clock::time_point T = Clock::time_point(std::chrono::seconds(1'800'000'000));

Json record_with_addresses(std::vector<std::string> addresses) {
  Json formats = Json::array();
  for (auto& address : addresses) formats.push_back(Json{{"format_id", "1"}, {"url", std::move(address)}});
  return Json{{"id", "AbCdEfGhIjK"}, {"formats", formats}};
}

TEST(LookupRecords, ReadsTheEarliestExpiryOfTheMediaAddresses) {
  const struct {
    Json record;
    std::optional<long long> seconds;
  } cases[] = {
      {record_with_addresses({"https://r1.googlevideo.com/videoplayback?expire=1800021600&ei=x",
                              "https://r2.googlevideo.com/videoplayback?id=1&expire=1800010000"}),
       1800010000},
      {Json{{"formats", Json::array({Json{{"manifest_url",
                                          "https://manifest.googlevideo.com/api/manifest/hls/expire/1800005000/ei/x"}},
                                     Json{{"url", "https://i.ytimg.com/a.jpg"}}})}},
       1800005000},
      {Json{{"url", "https://x/videoplayback?expire=1800000100"}}, 1800000100},
      {Json{{"requested_formats", Json::array({Json{{"url", "https://x/v?expire=1800000200"}}})}}, 1800000200},
      {record_with_addresses({"http://127.0.0.1:8000/DashVideo01.mpd"}), std::nullopt},
      {record_with_addresses({"https://x/v?myexpire=1800000000", "https://x/v?expire=soon", "https://x/v?expire=-5"}),
       std::nullopt},
      {Json{{"formats", "not a list"}}, std::nullopt},
      {Json::array(), std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.record.dump());
    const auto expiry = media_expiry(test.record);
    ASSERT_EQ(expiry.has_value(), test.seconds.has_value());
    if (expiry) {
      EXPECT_EQ(expiry->time_since_epoch(), std::chrono::seconds(*test.seconds));
    }
  }
}

TEST(LookupRecords, ServeDownloadsForThirtyMinutesAndCardsForTen) {
  const TempFolder temp;
  LookupRecords records(temp.path() / "records");
  const Json record = record_with_addresses({"http://127.0.0.1/a.mpd"});
  const VideoCard card{.id = "AbCdEfGhIjK", .title = "A"};
  records.keep("AbCdEfGhIjK", record, card, T);

  const auto file = records.record_file("AbCdEfGhIjK", T);
  ASSERT_TRUE(file);
  EXPECT_EQ(parse_json_strict(*read_whole_file(*file)), record);
  EXPECT_EQ(fs::status(*file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(temp.path() / "records").permissions() & fs::perms::all, fs::perms::owner_all);

  EXPECT_EQ(records.recent_card("AbCdEfGhIjK", T + 10min - 1s), card);
  EXPECT_FALSE(records.recent_card("AbCdEfGhIjK", T + 10min));
  EXPECT_TRUE(records.record_file("AbCdEfGhIjK", T + 30min - 1s));
  EXPECT_FALSE(records.record_file("AbCdEfGhIjK", T + 30min));
  EXPECT_FALSE(records.record_file("AbCdEfGhIjK", T - 1s));  // the clock went back
  EXPECT_FALSE(records.record_file("OtherVideo1", T));
  EXPECT_FALSE(records.recent_card("OtherVideo1", T));
}

TEST(LookupRecords, NeverServePastTheExpiryOfTheirAddresses) {
  const TempFolder temp;
  LookupRecords records(temp.path() / "records");
  const auto expiring_at = [](Clock::time_point when) {
    return record_with_addresses({"https://x/videoplayback?expire=" +
                                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                     when.time_since_epoch()).count())});
  };
  records.keep("AbCdEfGhIjK", expiring_at(T + 20min), VideoCard{}, T);
  EXPECT_TRUE(records.record_file("AbCdEfGhIjK", T + 15min - 1s));
  EXPECT_FALSE(records.record_file("AbCdEfGhIjK", T + 15min));  // five minutes to spare

  records.keep("ExpiresSoon", expiring_at(T + 4min), VideoCard{}, T);
  EXPECT_FALSE(records.record_file("ExpiresSoon", T));
  EXPECT_FALSE(records.recent_card("ExpiresSoon", T));
}

TEST(LookupRecords, KeepOneFilePerVideoAndLeaveNoneBehind) {
  const TempFolder temp;
  const fs::path folder = temp.path() / "records";
  LookupRecords records(folder);
  const auto files = [&] {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& file : fs::directory_iterator(folder)) ++count;
    return count;
  };
  const Json record = record_with_addresses({"http://127.0.0.1/a.mpd"});
  records.keep("AbCdEfGhIjK", record, VideoCard{}, T);
  const fs::path first = *records.record_file("AbCdEfGhIjK", T);
  records.keep("AbCdEfGhIjK", record, VideoCard{}, T + 1min);
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(files(), 1u);

  records.forget("AbCdEfGhIjK");
  EXPECT_FALSE(records.record_file("AbCdEfGhIjK", T + 1min));
  EXPECT_EQ(files(), 0u);

  // At most MAX_RECORDS: the oldest goes first.
  for (std::size_t i = 0; i <= LookupRecords::MAX_RECORDS; ++i) {
    records.keep("Video" + std::to_string(i), record, VideoCard{}, T + std::chrono::seconds(i));
  }
  EXPECT_FALSE(records.record_file("Video0", T + 2min));
  EXPECT_TRUE(records.record_file("Video1", T + 2min));
  EXPECT_EQ(files(), LookupRecords::MAX_RECORDS);

  // Records past their use go when the next is kept.
  records.keep("Later", record, VideoCard{}, T + 32min);
  EXPECT_EQ(files(), 1u);
}

TEST(LookupRecords, RemoveOldFilesOfEarlierRunsOnly) {
  const TempFolder temp;
  const fs::path folder = temp.path() / "records";
  fs::create_directories(folder);
  std::ofstream(folder / "old.info.json") << "{}";
  std::ofstream(folder / "recent.info.json") << "{}";
  const auto now = Clock::now();
  fs::last_write_time(folder / "old.info.json",
                      std::chrono::file_clock::from_sys(now - LookupRecords::KEEP_FOR - 1min));
  LookupRecords records(folder);
  records.keep("AbCdEfGhIjK", record_with_addresses({}), VideoCard{}, now);
  EXPECT_FALSE(fs::exists(folder / "old.info.json"));
  EXPECT_TRUE(fs::exists(folder / "recent.info.json"));  // perhaps another run's, still in use
}

}  // namespace
}  // namespace quorvane
