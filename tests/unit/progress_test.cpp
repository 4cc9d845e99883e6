#include "media/progress.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// A step: downloading(raw) or, when raw is empty, finished_part().
struct Step {
  std::optional<double> raw;
  double returned;
  int completed_parts;
};

void run(MediaMode mode, const std::vector<Step>& steps) {
  DownloadProgress progress(mode);
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << to_string(mode) << " step " << index++);
    const double returned = step.raw ? progress.downloading(*step.raw) : progress.finished_part();
    EXPECT_EQ(returned, step.returned);  // exact: the job record carries this double
    EXPECT_EQ(progress.percent, step.returned);
    EXPECT_EQ(progress.completed_parts, step.completed_parts);
  }
}

constexpr std::nullopt_t finished = std::nullopt;

TEST(DownloadProgress, AudioJobWorkedNumbers) {
  run(MediaMode::Audio, {{10, 9.399999999999999, 0},
                {50, 47.0, 0},
                {30, 47.0, 0},
                {75, 70.5, 0},
                {100, 94.0, 0},
                {120, 94.0, 0},
                {finished, 94.0, 0},
                {finished, 94.0, 0},
                {20, 94.0, 0}});
}

TEST(DownloadProgress, VideoJobWorkedNumbers) {
  run(MediaMode::Video, {{50, 35.0, 0},
                {100, 70.0, 0},
                {finished, 70.0, 1},
                {0, 70.0, 1},
                {25, 76.0, 1},
                {50, 82.0, 1},
                {10, 82.0, 1},  // target 72.4 stays below
                {100, 94.0, 1},
                {finished, 94.0, 2},
                {finished, 94.0, 3}});
}

TEST(DownloadProgress, Clamps) {
  run(MediaMode::Audio, {{-5, 0.0, 0}, {150, 94.0, 0}});
  run(MediaMode::Video, {{-5, 0.0, 0}, {150, 70.0, 0}, {finished, 70.0, 1}, {150, 94.0, 1}});
  run(MediaMode::Video, {{150, 70.0, 0}, {finished, 70.0, 1}, {finished, 94.0, 2}, {finished, 94.0, 3}});
  // A single-file video stays at 70 after its one stream.
  run(MediaMode::Video, {{100, 70.0, 0}, {finished, 70.0, 1}});
}

TEST(ProgressDetail, SpeedAndTimeLeft) {
  const struct {
    Json progress;
    std::string detail;
  } cases[] = {
      {{{"speed", 2621440}, {"eta", 20}}, "2.5 MB/s · 20s remaining"},
      {{{"speed", 1310720}}, "1.2 MB/s"},  // 1.25: the half goes to the even digit
      {{{"speed", 1048576.0}, {"eta", 0}}, "1.0 MB/s · 0s remaining"},
      {{{"speed", 1048575}, {"eta", 5}}, "1024 KB/s · 5s remaining"},
      {{{"speed", 819200}, {"eta", 3}}, "800 KB/s · 3s remaining"},
      {{{"speed", 2560}, {"eta", nullptr}}, "2 KB/s"},
      {{{"speed", 3584}, {"eta", nullptr}}, "4 KB/s"},
      {{{"speed", 1024}}, "1 KB/s"},
      {{{"speed", 1023}, {"eta", 12.7}}, "12s remaining"},
      {{{"speed", 1000}}, "Downloading the selected quality"},
      {{{"speed", 0}, {"eta", nullptr}}, "Downloading the selected quality"},
      {{{"speed", nullptr}, {"eta", nullptr}}, "Downloading the selected quality"},
      {Json::object(), "Downloading the selected quality"},
      {{{"eta", 0}}, "0s remaining"},
      {{{"eta", -0.5}}, "0s remaining"},
      {{{"speed", "fast"}, {"eta", "soon"}}, "Downloading the selected quality"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(to_json_text(test.progress));
    EXPECT_EQ(progress_detail(ProgressEvent::from_json(test.progress)), test.detail);
  }
}

}  // namespace
}  // namespace quorvane
