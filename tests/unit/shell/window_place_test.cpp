#include "shell/window_place.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

const WindowSizes SIZES{.width = 1420, .height = 920, .min_width = 880, .min_height = 640};

std::string show(const WindowPlacement& placement) {
  const WindowPlace& place = placement.place;
  return std::to_string(place.width) + "x" + std::to_string(place.height) + "+" + std::to_string(place.x) + "+" +
         std::to_string(place.y) + " min " + std::to_string(placement.min_width) + "x" +
         std::to_string(placement.min_height);
}

TEST(WindowPlace, OpensAtTheWantedSizeOrWhatTheWorkAreaHolds) {
  const struct {
    const char* screen;
    ScreenArea work;
    int frame_height;
    std::string expected;
  } cases[] = {
      {"large", {0, 0, 1920, 1200}, 0, "1420x920+250+140 min 880x640"},
      {"large, title bar", {0, 0, 1920, 1200}, 40, "1420x920+250+120 min 880x640"},
      {"1366x768, no panels", {0, 0, 1366, 768}, 0, "1366x768+0+0 min 880x640"},
      {"1366x768 under a top bar", {0, 27, 1366, 741}, 40, "1366x701+0+27 min 880x640"},
      {"macOS visible frame over a Dock", {0, 70, 1440, 805}, 28, "1420x777+10+70 min 880x640"},
      {"second monitor to the left", {-1280, 0, 1280, 1024}, 0, "1280x920+-1280+52 min 880x640"},
      {"smaller than the minimum", {0, 0, 800, 600}, 40, "800x560+0+0 min 800x560"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.screen);
    EXPECT_EQ(show(place_window(SIZES, test.work, 0, test.frame_height, std::nullopt)), test.expected);
  }
}

TEST(WindowPlace, TheLastPlaceComesBackWithinTheWorkArea) {
  const ScreenArea work{0, 0, 1920, 1080};
  const struct {
    const char* saved_as;
    WindowPlace saved;
    std::string expected;
  } cases[] = {
      {"where it was", {100, 50, 1000, 700}, "1000x700+100+50 min 880x640"},
      {"on a monitor since taken away", {2500, 300, 1000, 700}, "1000x700+920+300 min 880x640"},
      {"above and left of the screen", {-400, -90, 1000, 700}, "1000x700+0+0 min 880x640"},
      {"larger than this screen", {0, 0, 2560, 1400}, "1920x1040+0+0 min 880x640"},
      {"smaller than the minimum", {10, 10, 300, 200}, "880x640+10+10 min 880x640"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.saved_as);
    EXPECT_EQ(show(place_window(SIZES, work, 0, 40, test.saved)), test.expected);
  }
}

TEST(WindowPlace, KeptAsOneLineOfJsonAndReadBackStrictly) {
  const WindowPlace place{-1280, 24, 1200, 800};
  const std::string text = window_place_text(place);
  EXPECT_EQ(text, R"({"x": -1280, "y": 24, "width": 1200, "height": 800})");
  EXPECT_EQ(parse_window_place(text), place);
  EXPECT_EQ(parse_window_place(R"({"height": 800, "width": 1200, "y": 24, "x": -1280})"), place);

  for (const char* refused : {
           "",
           "not json",
           "[1, 2, 3, 4]",
           R"({"x": 0, "y": 0, "width": 1200})",
           R"({"x": 0, "y": 0, "width": 1200, "height": 800, "z": 1})",
           R"({"x": 0, "y": 0, "width": 0, "height": 800})",
           R"({"x": 0, "y": 0, "width": -5, "height": 800})",
           R"({"x": 0, "y": 0, "width": 1200.5, "height": 800})",
           R"({"x": "0", "y": 0, "width": 1200, "height": 800})",
           R"({"x": 9999999999, "y": 0, "width": 1200, "height": 800})",
           R"({"x": 0, "y": 0, "width": 1200, "height": 100001})",
       }) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(parse_window_place(refused));
  }
}

}  // namespace
}  // namespace quorvane
