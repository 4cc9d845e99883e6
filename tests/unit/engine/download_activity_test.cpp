#include "engine/download_activity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane {
namespace {

ProgressEvent bytes(double downloaded, const std::string& format = "1") {
  return ProgressEvent{.status = "downloading", .downloaded_bytes = downloaded, .format_id = format};
}
ProgressEvent finished(const std::string& format, double downloaded = 100) {
  return ProgressEvent{.status = "finished", .downloaded_bytes = downloaded, .format_id = format};
}
PostprocessEvent step(const std::string& status, const std::string& name) { return PostprocessEvent{status, name}; }

// Each case: the events in order, and for each whether it is new work.
TEST(DownloadActivity, CountsOnlyNewWork) {
  const struct {
    const char* what;
    std::vector<EngineEvent> events;
    std::vector<bool> work;
  } cases[] = {
      {"a merged download as the engine reports it",
       {bytes(834), bytes(834), bytes(1858), finished("1", 1858), bytes(1024, "2"), finished("2", 1024),
        step("started", "Merger"), step("finished", "Merger"), step("started", "MoveFiles"),
        step("finished", "MoveFiles"), DoneEvent{}},
       {true, false, true, true, true, true, true, true, true, true, true}},
      {"figures that go back, as the engine's threads report them",
       {bytes(500), bytes(499), bytes(500), bytes(501)},
       {true, false, false, true}},
      {"no figure, a zero, an error record, a record with no status",
       {ProgressEvent{.status = "downloading"}, bytes(0), ProgressEvent{.status = "error", .downloaded_bytes = 9},
        ProgressEvent{.downloaded_bytes = 9}},
       {false, false, false, false}},
      // Each stream counts from its own start.
      {"a second stream below the first's figures",
       {bytes(900, "1"), finished("1", 900), bytes(10, "2"), bytes(20, "2")},
       {true, true, true, true}},
      {"streams finished by turns, over and over",
       {finished("1"), finished("2"), finished("1"), finished("2"), finished("1")},
       {true, true, false, false, false}},
      {"a finished stream's figures again",
       {bytes(100), finished("1", 100), bytes(100), bytes(50), finished("1", 100)},
       {true, true, false, false, false}},
      {"a stream that resumes past where it finished still grows",
       {bytes(100), finished("1", 100), bytes(150)},
       {true, true, true}},
      {"one step started over and over",
       {step("started", "Merger"), step("started", "Merger"), step("started", "Merger")},
       {true, false, false}},
      {"one step started and finished by turns",
       {step("started", "Merger"), step("finished", "Merger"), step("started", "Merger"), step("finished", "Merger")},
       {true, true, false, false}},
      {"the steps of an MP3, each once",
       {step("started", "ExtractAudio"), step("finished", "ExtractAudio"), step("started", "Metadata"),
        step("finished", "Metadata"), step("started", "EmbedThumbnail")},
       {true, true, true, true, true}},
      {"the final record twice", {DoneEvent{}, DoneEvent{}}, {true, false}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    ASSERT_EQ(test.events.size(), test.work.size());
    DownloadActivity activity;
    for (std::size_t i = 0; i < test.events.size(); ++i) {
      EXPECT_EQ(activity.is_work(test.events[i]), test.work[i]) << "event " << i;
    }
  }
}

// An engine that invents a new name for every line cannot keep a download
// alive for ever, nor make the activity grow without end.
TEST(DownloadActivity, TellsApartOnlySoManyNames) {
  DownloadActivity activity;
  std::size_t new_work = 0;
  for (int i = 0; i < 1000; ++i) {
    const std::string name = std::to_string(i);
    new_work += activity.is_work(step("started", name));
    new_work += activity.is_work(finished(name));
    new_work += activity.is_work(bytes(1, name));
  }
  EXPECT_EQ(new_work, 3 * DownloadActivity::MAX_NAMES);
  // What it already knows still counts as before.
  EXPECT_TRUE(activity.is_work(bytes(2, "0")));
  EXPECT_FALSE(activity.is_work(step("started", "0")));
}

}  // namespace
}  // namespace quorvane
