#include "downloads/progress.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorvane {
namespace {

// One engine record: a stream's "downloading" line or its "finished" one.
struct Record {
  const char* status;
  std::optional<double> done;
  std::optional<double> total{};     // the engine's own total
  std::optional<double> estimate{};  // its estimate, for fragmented streams
  double time = 0;                   // seconds on the steady clock
};

ProgressEvent event_of(const Record& record) {
  return ProgressEvent{.status = record.status,
                       .downloaded_bytes = record.done,
                       .total_bytes = record.total,
                       .total_bytes_estimate = record.estimate};
}

double feed(DownloadProgress& progress, const Record& record) {
  const ProgressEvent event = event_of(record);
  return std::string_view(record.status) == "finished" ? progress.finished_part(event, record.time)
                                                       : progress.downloading(event, record.time);
}

// A step and the job-wide figures expected after it.
struct Step {
  Record record;
  double percent;
  long long downloaded;
  std::optional<long long> total;
};

void run(MediaMode mode, const std::vector<Step>& steps) {
  DownloadProgress progress(mode);
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << to_string(mode) << " step " << index++);
    EXPECT_DOUBLE_EQ(feed(progress, step.record), step.percent);
    EXPECT_DOUBLE_EQ(progress.percent, step.percent);
    EXPECT_EQ(progress.downloaded_bytes(), step.downloaded);
    EXPECT_EQ(progress.total_bytes(), step.total);
  }
}

TEST(DownloadProgress, FollowsTheBytesOfTheWholeJob) {
  const struct {
    const char* name;
    MediaMode mode;
    std::vector<Step> steps;
  } cases[] = {
      {"a known total gives bytes over total, in the stream's band",
       MediaMode::Video,
       {{{"downloading", 50, 100}, 35, 50, 100},
        {{"downloading", 75, 100}, 52.5, 75, 100},
        {{"finished", 100, 100}, 70, 100, 100},
        {{"downloading", 25, 100}, 76, 125, 200},
        {{"downloading", 100, 100}, 94, 200, 200},
        {{"finished", 100, 100}, 94, 200, 200}}},
      {"an audio job has one band up to 94",
       MediaMode::Audio,
       {{{"downloading", 47, 100}, 44.18, 47, 100}, {{"finished", {}, 100}, 94, 100, 100}}},
      {"a growing estimate slows the bar instead of holding it: no floor from the first fragment",
       MediaMode::Audio,
       {{{"downloading", 838, {}, 2514}, 94.0 * 838 / 2514, 838, 2514},
        // The estimate grows fourfold: the bar goes on with the bytes, by their share of what is left.
        {{"downloading", 8000, {}, 99000}, 31.333333333333332 + (94 - 31.333333333333332) * 7162 / (99000 - 838), 8000,
         99000}}},
      {"the total is the largest estimate seen, and the engine's own once given",
       MediaMode::Video,
       {{{"downloading", 16198, {}, 117945}, 70.0 * 16198 / 117945, 16198, 117945},
        {{"downloading", 32582, {}, 99240}, 70.0 * 32582 / 117945, 32582, 117945},
        {{"downloading", 32582, 143952}, 70.0 * 32582 / 117945, 32582, 143952},
        {{"downloading", 40000, {}, 300000}, 70.0 * 32582 / 117945 + (70 - 70.0 * 32582 / 117945) * 7418 / (143952 - 32582),
         40000, 143952}}},
      {"bytes that go back (several fragments at once) count at their largest",
       MediaMode::Audio,
       {{{"downloading", 7168, {}, 233376}, 94.0 * 7168 / 233376, 7168, 233376},
        {{"downloading", 838, {}, 2514}, 94.0 * 7168 / 233376, 7168, 233376}}},
      {"bytes before any total count once one comes",
       MediaMode::Audio,
       {{{"downloading", 30, {}}, 0, 30, std::nullopt},
        {{"downloading", 50, 100}, 47, 50, 100}}},
      {"more bytes than the total raise the total",
       MediaMode::Audio,
       {{{"downloading", 150, 100}, 94, 150, 150}}},
      {"a single-file video waits at 70 for post-processing",
       MediaMode::Video,
       {{{"downloading", 100, 100}, 70, 100, 100}, {{"finished", 100, 100}, 70, 100, 100}}},
      {"a finished record without sizes keeps the bytes seen, not an estimate",
       MediaMode::Audio,
       {{{"downloading", 60, {}, 80}, 70.5, 60, 80}, {{"finished", {}}, 94, 60, 60}}},
      {"a finished record without sizes keeps the engine's earlier total",
       MediaMode::Video,
       {{{"downloading", 60, 100}, 42, 60, 100}, {{"finished", {}}, 70, 100, 100}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    run(test.mode, test.steps);
  }
}

// One 240p video as the engine reported it with four fragments at once: byte
// counts that go down, estimates from a first small fragment and flipping
// between two figures, a finished record, then the audio track.
const std::vector<Record> IRREGULAR = {
    {"downloading", 1024, {}, 195966.0, 0.1}, {"downloading", 1024, {}, 233376.0, 0.2},
    {"downloading", 3072, {}, 233376.0, 0.4}, {"downloading", 7168, {}, 233376.0, 0.9},
    {"downloading", 3072, {}, 195966.0, 1.3}, {"downloading", 838, {}, 2514.0, 1.9},
    {"downloading", 16198, {}, 117945.0, 4.0}, {"downloading", 16198, {}, 99240.0, 4.1},
    {"downloading", 32582, {}, 99240.0, 9.0}, {"downloading", 32582, {}, 117945.0, 9.2},
    {"downloading", 51955, {}, 99240.0, 14.0}, {"downloading", 51664, {}, 117945.0, 14.5},
    {"downloading", 66160, {}, 99240.0, 19.0}, {"downloading", 132173, {}, 143952.0, 30.0},
    {"downloading", 143952, {}, 143952.0, 33.0}, {"finished", 143952, 143952, {}, 33.5},
    {"downloading", 765, {}, 3060.0, 34.0}, {"downloading", 1024, {}, 93804.0, 34.5},
    {"downloading", 3837, {}, 51034.0, 36.0}, {"downloading", 1789, {}, 4858.0, 37.0},
    {"downloading", 17789, {}, 36241.3, 40.0}, {"downloading", 25880, {}, 34506.6, 45.0},
    {"downloading", 50632, {}, 50632.0, 50.0}, {"finished", 50632, 50632, {}, 50.5},
};

TEST(DownloadProgress, AnIrregularEngineNeverMovesTheFiguresBackOrHoldsTheBarStill) {
  DownloadProgress progress(MediaMode::Video);
  double last_percent = 0;
  long long last_done = 0;
  std::optional<long long> last_total;
  int stream = 0;
  for (std::size_t i = 0; i < IRREGULAR.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "record " << i);
    const double percent = feed(progress, IRREGULAR[i]);
    EXPECT_GE(percent, last_percent);
    EXPECT_GE(progress.downloaded_bytes(), last_done);
    // More bytes always move the bar: a small early estimate cannot make it wait for the bytes to catch up.
    if (progress.downloaded_bytes() > last_done) {
      EXPECT_GT(percent, last_percent);
    }
    // Within a stream the total only changes when the engine gives its own, or a larger estimate.
    if (IRREGULAR[i].estimate && last_total && std::string_view(IRREGULAR[i].status) == "downloading" &&
        stream == progress.completed_parts) {
      EXPECT_GE(progress.total_bytes(), last_total);
    }
    stream = progress.completed_parts;
    last_percent = percent;
    last_done = progress.downloaded_bytes();
    last_total = progress.total_bytes();
  }
  EXPECT_EQ(progress.percent, 94);
  EXPECT_EQ(progress.downloaded_bytes(), 143952 + 50632);
  EXPECT_EQ(progress.total_bytes(), 143952 + 50632);
}

TEST(DownloadProgress, TheSpeedIsAveragedOverTheLastSeconds) {
  const struct {
    const char* name;
    std::vector<Record> records;
    std::optional<double> speed;
    std::optional<double> seconds_left;
  } cases[] = {
      {"nothing before the records span a second", {{"downloading", 1000, 99000, {}, 0}, {"downloading", 8000, 99000, {}, 0.5}},
       std::nullopt, std::nullopt},
      {"a burst at the start is averaged away at 700 B/s",
       {{"downloading", 1000, 99000, {}, 0}, {"downloading", 8000, 99000, {}, 0.005},
        {"downloading", 9050, 99000, {}, 1.5}, {"downloading", 10100, 99000, {}, 3.0},
        {"downloading", 11150, 99000, {}, 4.5}, {"downloading", 12200, 99000, {}, 6.0},
        {"downloading", 13250, 99000, {}, 7.5}, {"downloading", 14300, 99000, {}, 9.0}},
       // From the last record at or before 4.0 s to 9.0 s.
       (14300.0 - 10100) / 6.0, (99000.0 - 14300) / 700},
      {"the average carries over from one stream to the next",
       {{"downloading", 0, 1000, {}, 0}, {"downloading", 1000, 1000, {}, 1}, {"finished", 1000, 1000, {}, 1.5},
        {"downloading", 1000, 4000, {}, 2}},
       1000.0, 3000.0 / 1000},
      {"a stalled download has no time left", {{"downloading", 1000, 9000, {}, 0}, {"downloading", 1000, 9000, {}, 6}},
       0.0, std::nullopt},
      {"an unknown total has no time left", {{"downloading", 1000, {}, {}, 0}, {"downloading", 3000, {}, {}, 2}},
       1000.0, std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    DownloadProgress progress(MediaMode::Audio);
    for (const Record& record : test.records) feed(progress, record);
    ASSERT_EQ(progress.speed().has_value(), test.speed.has_value());
    if (test.speed) {
      EXPECT_DOUBLE_EQ(*progress.speed(), *test.speed);
    }
    ASSERT_EQ(progress.seconds_left().has_value(), test.seconds_left.has_value());
    if (test.seconds_left) {
      EXPECT_NEAR(*progress.seconds_left(), *test.seconds_left, 0.01);
    }
  }
}

TEST(ProgressDetail, SpeedAndTimeLeftReadAsAPersonSaysThem) {
  const struct {
    std::optional<double> speed;
    std::optional<double> seconds_left;
    std::string detail;
  } cases[] = {
      {700, 100, "0.7 KB/s · about 2 min left"},
      {700, 3900, "0.7 KB/s · about 1 h 5 min left"},
      {50, std::nullopt, "0.1 KB/s"},           // the slowest speed shown
      {49, 100, "Downloading the selected quality"},  // as good as stalled
      {9940, 59, "9.9 KB/s · less than a minute left"},
      {9950, 0, "10 KB/s · less than a minute left"},
      {800000, 90, "800 KB/s · about 2 min left"},
      {999499, 7200, "999 KB/s · about 2 h left"},
      {999500, 150, "1.0 MB/s · about 3 min left"},
      {1400000, 1e6, "1.4 MB/s · more than a day left"},
      {2621440, std::nullopt, "2.6 MB/s"},
      {std::nullopt, 20, "Downloading the selected quality"},
      {std::nullopt, std::nullopt, "Downloading the selected quality"},
      {NAN, 20, "Downloading the selected quality"},
      {700, INFINITY, "0.7 KB/s"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.detail);
    EXPECT_EQ(progress_detail(test.speed, test.seconds_left), test.detail);
  }
}

TEST(ProgressDetail, TimeLeftAtItsEdges) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {-1, "less than a minute left"},   {0, "less than a minute left"},
      {59.4, "less than a minute left"}, {59.5, "about 1 min left"},
      {100, "about 2 min left"},         {3569, "about 59 min left"},
      {3570, "about 1 h left"},          {3900, "about 1 h 5 min left"},
      {86369, "about 23 h 59 min left"}, {86370, "more than a day left"},
      {NAN, "less than a minute left"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.seconds);
    EXPECT_EQ(time_left_text(test.seconds), test.text);
  }
}

}  // namespace
}  // namespace quorvane
