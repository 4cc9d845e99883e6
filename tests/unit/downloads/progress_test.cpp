/*
 * Feeds records like a download engine's into a progress tracker and checks the job-wide
 * percentage, bytes, speed and time left that come out, and the sentences written from them. A
 * Record becomes a ProgressEvent in event_of, and feed hands it to the tracker, with its time, as
 * a downloading or a finished record. The tracker keeps state between records, so order matters:
 * an expected figure holds only after the records before it, and each case starts with a new
 * tracker. Two longer lists play back an uneven engine and are checked mainly by rules, such as a
 * bar that does not go back.
 */
#include "downloads/progress.h"

#include "downloads/download_request.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorvane {
namespace {

// One engine record: a stream's "downloading" line or its "finished" one.
struct Record {
  // Must not be null, as feed builds a string_view from it. Any text other than "finished" is
  // handled as a downloading record.
  const char* status;
  // Empty when the engine gives no byte count. A finished record with only a total then counts
  // that total as done: {"finished", {}, 100} gives 100 of 100.
  std::optional<double> done;
  std::optional<double> total{};     // the engine's own total
  std::optional<double> estimate{};  // its estimate, for fragmented streams
  // The step lists leave this at 0, as only the speed and the time left are worked out from it.
  double time = 0;                   // seconds on the steady clock
  // Matters where the look-up gives sizes by format: it picks the size of the stream really being
  // fetched, whatever was guessed for that position.
  const char* format = "";           // the format id the engine names
};

// The initialisers must keep the order in which ProgressEvent declares its fields, or C++ rejects
// them. The time is left out, as the tracker takes it as a separate argument.
ProgressEvent event_of(const Record& record) {
  return ProgressEvent{.status = record.status,
                       .downloaded_bytes = record.done,
                       .total_bytes = record.total,
                       .total_bytes_estimate = record.estimate,
                       .format_id = record.format};
}

// Both calls return the new job-wide percentage. A finished record closes the current stream, and
// the next downloading record is counted on top of it: after 100 of 100, a record of 25 bytes
// gives 125.
double feed(DownloadProgress& progress, const Record& record) {
  const ProgressEvent event = event_of(record);
  return std::string_view(record.status) == "finished" ? progress.finished_part(event, record.time)
                                                       : progress.downloading(event, record.time);
}

// A step and the job-wide figures expected after it.
struct Step {
  Record record;
  double percent;
  // Summed over the streams, so it does not start again at 0 when the second one begins.
  long long downloaded;
  // Empty while the whole size cannot be told, for instance when the picture is complete and the
  // sound's size is not known yet.
  std::optional<long long> total;
};

// One tracker lives through all the steps, so a step's figures include what the earlier ones left
// behind. The checks do not stop the run: after a wrong step the later ones still report, and
// their failures may only echo the first.
void run(MediaMode mode, const std::vector<Step>& steps) {
  DownloadProgress progress(mode);
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << to_string(mode) << " step " << index++);
    EXPECT_DOUBLE_EQ(feed(progress, step.record), step.percent);
    // The stored figure and the returned one must not drift apart.
    EXPECT_DOUBLE_EQ(progress.percent, step.percent);
    EXPECT_EQ(progress.downloaded_bytes(), step.downloaded);
    EXPECT_EQ(progress.total_bytes(), step.total);
  }
}

// Without sizes from a look-up, a video's picture fills 0 to 70 and its sound 70 to 94, while an
// audio job fills 0 to 94. Halfway through the picture is 70 * 50 / 100 = 35; a quarter of the
// sound is 70 + 24 * 25 / 100 = 76.
TEST(DownloadProgress, FollowsTheBytesOfTheWholeJob) {
  const struct {
    const char* name;
    // Decides whether a complete stream can be the whole job: audio may show 100 of 100 at once,
    // while a video drops the total after its first stream, since sound may follow.
    MediaMode mode;
    // The creeping step in numbers: 838 of 2514 bytes put the bar at 31.33. The estimate then
    // jumps to 99000, of which 8000 bytes are a share of only 7.6, so the bar cannot follow the
    // share without going back. It takes the 62.67 points left, times the 7162 new bytes over the
    // 98162 that were still to come, divided by 20: about 0.23 more. At 40000 bytes the share is
    // 37.98, past the bar, and counts again.
    std::vector<Step> steps;
  } cases[] = {
      {"a known total gives bytes over total, in the stream's band",
       MediaMode::Video,
       {{{"downloading", 50, 100}, 35, 50, 100},
        {{"downloading", 75, 100}, 52.5, 75, 100},
        // The audio's size is unknown: no total rather than "100 of 100" with it still to come.
        {{"finished", 100, 100}, 70, 100, std::nullopt},
        {{"downloading", 25, 100}, 76, 125, 200},
        {{"downloading", 100, 100}, 94, 200, 200},
        {{"finished", 100, 100}, 94, 200, 200}}},
      {"an audio job has one band up to 94",
       MediaMode::Audio,
       {{{"downloading", 47, 100}, 44.18, 47, 100}, {{"finished", {}, 100}, 94, 100, 100}}},
      {"a growing estimate leaves the bar creeping on at a twentieth of the bytes' pace until they catch up",
       MediaMode::Audio,
       {{{"downloading", 838, {}, 2514}, 94.0 * 838 / 2514, 838, 2514},
        {{"downloading", 8000, {}, 99000}, 31.333333333333332 + (94 - 31.333333333333332) * 7162 / (99000 - 838) / 20,
         8000, 99000},
        // Caught up: bytes over the total again.
        {{"downloading", 40000, {}, 99000}, 94.0 * 40000 / 99000, 40000, 99000}}},
      {"the total is the largest estimate seen, and the engine's own once given",
       MediaMode::Video,
       {{{"downloading", 16198, {}, 117945}, 70.0 * 16198 / 117945, 16198, 117945},
        {{"downloading", 32582, {}, 99240}, 70.0 * 32582 / 117945, 32582, 117945},
        {{"downloading", 32582, 143952}, 70.0 * 32582 / 117945, 32582, 143952},
        // Bytes over the engine's total, now that it is past the figure reached.
        {{"downloading", 40000, {}, 300000}, 70.0 * 40000 / 143952, 40000, 143952}}},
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
      {"a single-file video waits at 70 for post-processing; with no sizes from the look-up it may be a first "
       "stream, so no \"N of N\"",
       MediaMode::Video,
       {{{"downloading", 50, 100}, 35, 50, 100},
        {{"downloading", 100, 100}, 70, 100, std::nullopt},
        {{"finished", 100, 100}, 70, 100, std::nullopt}}},
      {"a finished record without sizes keeps the bytes seen, not an estimate",
       MediaMode::Audio,
       {{{"downloading", 60, {}, 80}, 70.5, 60, 80}, {{"finished", {}}, 94, 60, 60}}},
      {"a finished record without sizes keeps the engine's earlier total",
       MediaMode::Video,
       {{{"downloading", 60, 100}, 42, 60, 100}, {{"finished", {}}, 70, 100, std::nullopt}}},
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

// The percentages along the way are left open. What counts is that neither the bar nor the bytes
// fall although the raw counts do, as from 7168 to 3072 and then 838.
TEST(DownloadProgress, AnIrregularEngineNeverMovesTheFiguresBackOrHoldsTheBarStill) {
  DownloadProgress progress(MediaMode::Video);
  double last_percent = 0;
  long long last_done = 0;
  // Empty before the first record and again after the picture's finished one, when the sound's
  // size is unknown. The totals are not compared then.
  std::optional<long long> last_total;
  // The value of completed_parts after the previous record, so that totals are compared only when
  // no stream was completed in between.
  int stream = 0;
  for (std::size_t i = 0; i < IRREGULAR.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "record " << i);
    const double percent = feed(progress, IRREGULAR[i]);
    EXPECT_GE(percent, last_percent);
    EXPECT_GE(progress.downloaded_bytes(), last_done);
    // More bytes always move the bar: a small early estimate cannot make it wait for the bytes to catch up.
    if (progress.downloaded_bytes() > last_done) {
      // Strict, unlike the check above, and only for new bytes: a record that repeats 16198 or
      // falls back from 51955 to 51664 may leave the bar where it is.
      EXPECT_GT(percent, last_percent);
    }
    // Within a stream the total only changes when the engine gives its own, or a larger estimate.
    if (IRREGULAR[i].estimate && last_total && std::string_view(IRREGULAR[i].status) == "downloading" &&
        stream == progress.completed_parts) {
      // An empty optional compares as less than a filled one, so a total that vanished in
      // mid-stream would fail too. The finished records carry no estimate and are not held to
      // this: the exact 143952 may replace the larger 233376.
      EXPECT_GE(progress.total_bytes(), last_total);
    }
    // Saved after the checks, which need the values of the record before.
    stream = progress.completed_parts;
    last_percent = percent;
    last_done = progress.downloaded_bytes();
    last_total = progress.total_bytes();
  }
  // A complete download stands at 94, the top of the range for bytes. Its total is the sum of the
  // two finished sizes, 194584, and not of the largest estimates seen.
  EXPECT_EQ(progress.percent, 94);
  EXPECT_EQ(progress.downloaded_bytes(), 143952 + 50632);
  EXPECT_EQ(progress.total_bytes(), 143952 + 50632);
}

// The bytes as the page writes them: "16 KB of 358 KB", or "16 KB" without a total.
std::string bytes_text(const DownloadProgress& progress) {
  // Tested before it is read, because reading through an empty optional is undefined. At these
  // sizes the text is in whole KB of 1000 bytes, so 357995 reads as 358 KB, and both 834 and 1024
  // read as 1 KB.
  const auto total = progress.total_bytes();
  const std::string done = size_text(static_cast<double>(progress.downloaded_bytes()));
  return total ? done + " of " + size_text(static_cast<double>(*total)) : done;
}

// The sizes of the test media's DASH presentation, as a look-up would give
// them: 240p picture "0", 360p picture "1", sound "2".
ExpectedStreams dash_sizes(std::vector<std::optional<ExpectedSize>> streams) {
  // streams is the guess in download order and may be wrong; by_format holds the sizes by the id
  // the engine names. The true marks an exact size, where false is an approximation that a larger
  // estimate may replace. The 360p picture and the sound make 307363 + 50632 = 357995 bytes.
  return {.streams = std::move(streams),
          .by_format = {{"0", {145354, true}}, {"1", {307363, true}}, {"2", {50632, true}}}};
}

// The 360p download of that presentation as the engine reported it, four
// fragments at once: the init fragment's tiny estimate first, then estimates
// that jump between 439 and 481 KB and drop to 242 KB, then the sound.
const std::vector<Record> DASH_360 = {
    {"downloading", 834, {}, 2502.0, 0.1, "1"},      {"downloading", 1024, {}, 480720.0, 0.2, "1"},
    {"downloading", 15360, {}, 438867.0, 1.0, "1"},  {"downloading", 31744, {}, 480720.0, 2.0, "1"},
    {"downloading", 130048, {}, 438867.0, 4.0, "1"}, {"downloading", 161074, {}, 241611.0, 5.0, "1"},
    {"downloading", 307363, {}, 307363.0, 6.0, "1"}, {"finished", 307363, 307363, {}, 6.1, "1"},
    {"downloading", 765, {}, 3060.0, 6.2, "2"},      {"downloading", 15360, {}, 99008.0, 6.5, "2"},
    {"downloading", 25880, {}, 34506.7, 7.0, "2"},   {"downloading", 50632, {}, 50632.0, 7.5, "2"},
    {"finished", 50632, 50632, {}, 7.6, "2"},
};

// Three things are checked at each record: the text of the bytes, that the bar moves when new
// bytes come, and that it does not run further ahead of the bytes than the case allows. Exact
// sizes from the look-up outrank estimates, so the first DASH record reads "1 KB of 358 KB"
// although its own estimate is 2502 bytes.
TEST(DownloadProgress, TheBarFollowsTheBytesAgainstTheBestSizeKnown) {
  const struct {
    const char* name;
    MediaMode mode;
    // In the second case the guess is the 145354-byte picture, but the records name format "1".
    // The total is therefore 307363 + 50632 and reads 358 KB, not 196 KB.
    ExpectedStreams expected;
    std::vector<Record> records;
    std::vector<std::string> texts;  // the bytes after each record
    // Above 0 where a size grows after the bar has moved. In the last case 60000 of 100000 bytes
    // put the bar at 56.4; the total then becomes 200000, of which 70000 bytes are a share of
    // 32.9. As the bar does not go back, it is about 23.6 points ahead.
    double lead;  // how far the bar may be ahead of the bytes' share, in points
  } cases[] = {
      {"a fragmented stream whose estimate jumps: the look-up's sizes hold from the first record",
       MediaMode::Video, dash_sizes({ExpectedSize{307363, true}, ExpectedSize{50632, true}}), DASH_360,
       {"1 KB of 358 KB", "1 KB of 358 KB", "15 KB of 358 KB", "32 KB of 358 KB", "130 KB of 358 KB",
        "161 KB of 358 KB", "307 KB of 358 KB", "307 KB of 358 KB", "308 KB of 358 KB", "323 KB of 358 KB",
        "333 KB of 358 KB", "358 KB of 358 KB", "358 KB of 358 KB"},
       0},
      {"a guess the engine does not follow: the format it names settles the size",
       MediaMode::Video, dash_sizes({ExpectedSize{145354, true}, ExpectedSize{50632, true}}),
       {DASH_360[0], DASH_360[1], DASH_360[7], DASH_360[8], DASH_360[11], DASH_360[12]},
       {"1 KB of 358 KB", "1 KB of 358 KB", "307 KB of 358 KB", "308 KB of 358 KB", "358 KB of 358 KB",
        "358 KB of 358 KB"},
       0},
      {"no size from the look-up: the engine's totals, its largest estimate, and none while the sound's "
       "size is unknown",
       MediaMode::Video, {},
       {DASH_360[1], DASH_360[2], DASH_360[4], DASH_360[5], DASH_360[6], DASH_360[7], DASH_360[8], DASH_360[9],
        DASH_360[10], DASH_360[11], DASH_360[12]},
       {"1 KB of 481 KB", "15 KB of 481 KB", "130 KB of 481 KB", "161 KB of 481 KB", "307 KB of 481 KB", "307 KB",
        "308 KB of 310 KB", "323 KB of 406 KB", "333 KB of 406 KB", "358 KB of 406 KB", "358 KB of 358 KB"},
       // Bands, not weights: the sound's 24 points, begun on its first estimate, run a little ahead
       // of the job's share once that estimate grows.
       2},
      {"audio only: the look-up's approximation until the engine's exact total, smaller, replaces it",
       MediaMode::Audio,
       {.streams = {std::nullopt}, .by_format = {{"140", {300000, false}}, {"251", {420000, true}}}},
       {{"downloading", 1024, {}, 2500.0, 0, "140"},
        {"downloading", 50000, {}, 200000.0, 1, "140"},
        {"downloading", 150000, {}, 360000.0, 2, "140"},
        {"downloading", 240000, 250000, {}, 3, "140"},
        {"finished", 250000, 250000, {}, 4, "140"}},
       {"1 KB of 300 KB", "50 KB of 300 KB", "150 KB of 360 KB", "240 KB of 250 KB", "250 KB of 250 KB"},
       0},
      {"video and sound of very unequal sizes weigh what they hold, not 70 and 24",
       MediaMode::Video,
       {.streams = {ExpectedSize{600000, true}, ExpectedSize{40000, false}},
        .by_format = {{"137", {600000, true}}, {"140", {40000, false}}}},
       {{"downloading", 300000, 600000, {}, 0, "137"},
        {"finished", 600000, 600000, {}, 1, "137"},
        {"downloading", 20000, {}, 30000.0, 2, "140"},
        {"downloading", 40000, 40000, {}, 3, "140"},
        {"finished", 40000, 40000, {}, 4, "140"}},
       {"300 KB of 640 KB", "600 KB of 640 KB", "620 KB of 640 KB", "640 KB of 640 KB", "640 KB of 640 KB"},
       0},
      {"an exact total larger than the look-up's: the bar waits, creeping, for the bytes to catch up",
       MediaMode::Audio,
       {.streams = {std::nullopt}, .by_format = {{"140", {100000, true}}}},
       {{"downloading", 60000, {}, 90000.0, 0, "140"},
        {"downloading", 70000, 200000, {}, 1, "140"},
        {"downloading", 100000, 200000, {}, 2, "140"},
        {"downloading", 150000, 200000, {}, 3, "140"},
        {"finished", 200000, 200000, {}, 4, "140"}},
       {"60 KB of 100 KB", "70 KB of 200 KB", "100 KB of 200 KB", "150 KB of 200 KB", "200 KB of 200 KB"},
       // What the bar showed of a size that proved wrong is not taken back.
       25},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // texts is indexed by record below, so lists of different lengths must end the test here,
    // before a read past the end.
    ASSERT_EQ(test.records.size(), test.texts.size());
    DownloadProgress progress(test.mode, test.expected);
    double last = 0;
    long long last_done = 0;
    // Collected in the loop and judged after it, as only then is the job's final byte count known.
    std::vector<long long> n_of_n;  // the bytes whenever the total equalled them
    for (std::size_t i = 0; i < test.records.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "record " << i);
      const double percent = feed(progress, test.records[i]);
      EXPECT_EQ(bytes_text(progress), test.texts[i]);
      EXPECT_GE(percent, last);
      EXPECT_LE(percent, 94);
      // last_done starts at 0, so the first record already has to lift the bar: 834 of 357995
      // bytes are about 0.22 points.
      if (progress.downloaded_bytes() > last_done) {
        EXPECT_GT(percent, last) << "the bar stood still while bytes came";
      }
      if (const auto total = progress.total_bytes()) {
        // The 1e-9 takes up floating-point rounding: with a lead of 0 both sides may be the same
        // figure, reached by different sums. Records without a total have no share to compare with
        // and are passed over.
        EXPECT_LE(percent, 94.0 * static_cast<double>(progress.downloaded_bytes()) / static_cast<double>(*total) +
                               test.lead + 1e-9);
      }
      // An empty total equals no number, so a record without a total adds nothing.
      if (progress.total_bytes() == progress.downloaded_bytes()) n_of_n.push_back(progress.downloaded_bytes());
      last = percent;
      last_done = progress.downloaded_bytes();
    }
    EXPECT_EQ(progress.percent, 94);
    // "N of N" only once every byte of the job is in.
    for (const long long bytes : n_of_n) EXPECT_EQ(bytes, progress.downloaded_bytes());
  }
}

// With both sizes expected, the fixed 70 and 24 give way to weights by bytes: 300000 of 640000 is
// 44.0625, and the finished picture stands at 88.125.
TEST(DownloadProgress, TheStreamsWeighTheirExpectedSizes) {
  // 600 KB of picture and 40 KB of sound (an approximation): the picture alone is 94 * 600 / 640 of the bar.
  DownloadProgress progress(MediaMode::Video, {.streams = {ExpectedSize{600000, true}, ExpectedSize{40000, false}}});
  // The look-up's exact size outranks the engine's estimate.
  EXPECT_DOUBLE_EQ(feed(progress, {"downloading", 300000, {}, 100000.0}), 94.0 * 300000 / 640000);
  // Still 600000 + 40000: the engine's estimate of 100000 changes nothing.
  EXPECT_EQ(progress.total_bytes(), 640000);
  const double picture = 94.0 * 600000 / 640000;
  EXPECT_DOUBLE_EQ(feed(progress, {"finished", 600000, 600000}), picture);
  // The sound has not begun, yet the total stays, because its expected size counts until the
  // engine gives a better one.
  EXPECT_EQ(progress.total_bytes(), 640000);
  // A larger estimate replaces an approximation: the total grows past the bar, which creeps.
  EXPECT_DOUBLE_EQ(feed(progress, {"downloading", 20000, {}, 90000.0}), picture + (94 - picture) / 20 * 20000 / 90000);
  // 600000 + 90000. The share of the bytes is now 94 * 620000 / 690000 = 84.46, behind the 88.125
  // already shown, so the bar adds only 5.875 / 20 * 20000 / 90000, about 0.065.
  EXPECT_EQ(progress.total_bytes(), 690000);
  // A smaller one does not.
  feed(progress, {"downloading", 30000, {}, 50000.0});
  EXPECT_EQ(progress.total_bytes(), 690000);
}

// One record is read in two ways: a size for each usable format, and the streams to expect for a
// mode and quality. For 360p the picture is 134 and not the VP9 243. The sound is 140, the AAC
// format with the higher abr; 251 has a higher one still, but is Opus.
TEST(ExpectedStreams, ReadFromTheLookUpRecord) {
  // Some entries must yield no size: 136 has none, 18 has a negative one, one id is a number and
  // one filesize is text. They have to be missing from sized below without spoiling the other
  // entries.
  const Json formats = Json::parse(R"([
    {"format_id": "139", "vcodec": "none", "acodec": "mp4a.40.5", "abr": 48, "filesize": 20000},
    {"format_id": "140", "vcodec": "none", "acodec": "mp4a.40.2", "abr": 129, "filesize_approx": 52000.5},
    {"format_id": "251", "vcodec": "none", "acodec": "opus", "abr": 140, "filesize": 60000},
    {"format_id": "134", "vcodec": "avc1.4d401e", "acodec": "none", "height": 360, "width": 640, "filesize": 300000},
    {"format_id": "243", "vcodec": "vp9", "acodec": "none", "height": 360, "width": 640, "filesize": 280000},
    {"format_id": "136", "vcodec": "avc1.4d401f", "acodec": "none", "height": 720, "width": 1280},
    {"format_id": "18", "vcodec": "avc1.42001E", "acodec": "mp4a.40.2", "height": 360, "filesize": -5},
    {"format_id": 7, "vcodec": "none", "acodec": "opus", "filesize": 1000},
    {"format_id": "nan", "vcodec": "none", "acodec": "opus", "filesize": "1000"}
  ])");
  // filesize gives an exact size, filesize_approx one marked false. The map is the same in each
  // case with formats, as it depends on neither mode nor quality.
  const std::map<std::string, ExpectedSize> sized = {
      {"139", {20000, true}}, {"140", {52000.5, false}}, {"251", {60000, true}}, {"134", {300000, true}},
      {"243", {280000, true}}};
  const struct {
    const char* name;
    MediaMode mode;
    long long quality;
    // A null record, or one without formats, gives an empty result even for audio, which otherwise
    // lists one stream of no size.
    Json record;
    ExpectedStreams expected;
  } cases[] = {
      {"video: the H.264 picture at its quality, then the AAC sound", MediaMode::Video, 360,
       Json{{"formats", formats}}, {{ExpectedSize{300000, true}, ExpectedSize{52000.5, false}}, sized}},
      {"video: a picture of no size is a stream of no size", MediaMode::Video, 720, Json{{"formats", formats}},
       {{std::nullopt, ExpectedSize{52000.5, false}}, sized}},
      {"video: no picture at that quality, no guess", MediaMode::Video, 480, Json{{"formats", formats}}, {{}, sized}},
      {"audio: one stream, which the engine's records name", MediaMode::Audio, 192, Json{{"formats", formats}},
       {{std::nullopt}, sized}},
      {"no formats", MediaMode::Video, 360, Json{{"id", "x"}}, {}},
      {"no record", MediaMode::Audio, 192, Json(), {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    DownloadRequest request;
    request.mode = test.mode;
    request.quality = test.quality;
    EXPECT_EQ(expected_streams(request, test.record), test.expected);
  }
}

// The speed is the new bytes over the time since the last record at least five seconds old, or
// since the first if none is that old. In the burst case that is 4200 bytes in 6 s, so 700 B/s,
// and the 84700 bytes left take 121 s. The 7000 bytes of the first 5 ms have dropped out.
TEST(DownloadProgress, TheSpeedIsAveragedOverTheLastSeconds) {
  const struct {
    const char* name;
    // The third list covers two streams: 1000 + 1000 bytes in 2 s give 1000 B/s, and 3000 of the
    // 1000 + 4000 bytes are left, which takes 3 s.
    std::vector<Record> records;
    std::optional<double> speed;
    // Empty also at a speed of 0, as in the stalled case, where the division would have no finite
    // answer.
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
    // This has to stop the test on a mismatch, because the values are read through the optionals
    // below.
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

// The unit and the decimals follow the rounded figure: 9940 gives 9.9 KB/s but 9950 gives 10 KB/s,
// not 10.0, and 999500 gives 1.0 MB/s, not 1000 KB/s. Units go in steps of 1000.
TEST(ProgressDetail, SpeedAndTimeLeftReadAsAPersonSaysThem) {
  const struct {
    // Empty, NaN or below 50 B/s gives the plain sentence, and the time left is dropped with it:
    // {49, 100} says nothing of the 100 seconds.
    std::optional<double> speed;
    // Empty or infinite leaves the speed standing alone.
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
