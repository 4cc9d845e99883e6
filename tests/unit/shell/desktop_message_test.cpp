#include "shell/desktop_message.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(DesktopMessage, TakesOnlyTheShapesThePageSends) {
  const std::string title_200 = std::string(199, 'a') + "é";
  const struct {
    std::string text;
    std::string notice;  // "" when refused; "running N" for activity
  } cases[] = {
      {R"({"kind": "saved", "title": "My video"})", "Saved: My video"},
      {R"({"kind": "failed", "title": "قناة"})", "Download failed: قناة"},
      {R"({"title": "x", "kind": "saved"})", "Saved: x"},
      {R"({"kind": "saved", "title": ")" + title_200 + "\"}", "Saved: " + title_200},
      {R"({"kind": "activity", "running": 2})", "running 2"},
      {R"({"kind": "activity", "running": 0})", "running 0"},
      {R"({"kind": "activity", "running": 2, "percent": 23})", "running 2 at 23 %"},
      {R"({"percent": 100, "running": 1, "kind": "activity"})", "running 1 at 100 %"},
      {R"({"kind": "paste"})", "paste"},
      {R"({"kind": "choose-folder"})", "choose at "},
      {R"({"kind": "choose-folder", "folder": ""})", "choose at "},
      {R"({"kind": "choose-folder", "folder": "/Volumes/Média/Films"})", "choose at /Volumes/Média/Films"},
      {R"({"kind": "choose-folder", "folder": "/)" + std::string(4095, 'a') + "\"}", "choose at /" + std::string(4095, 'a')},
      // Everything else is ignored.
      {R"({"kind": "choose-folder", "folder": "Films"})", ""},
      {R"({"kind": "choose-folder", "folder": "/a\nb"})", ""},
      {R"({"kind": "choose-folder", "folder": 5})", ""},
      {R"({"kind": "choose-folder", "folder": "/)" + std::string(4096, 'a') + "\"}", ""},
      {R"({"kind": "choose-folder", "folder": "/a", "extra": 1})", ""},
      {R"({"kind": "saved", "title": ")" + std::string(201, 'a') + "\"}", ""},
      {R"({"kind": "saved", "title": ""})", ""},
      {R"({"kind": "saved", "title": "line\nbreak"})", ""},
      {R"({"kind": "saved", "title": 5})", ""},
      {R"({"kind": "saved"})", ""},
      {R"({"kind": "saved", "title": "x", "extra": 1})", ""},
      {R"({"kind": "run", "title": "x"})", ""},
      {R"({"kind": "activity", "running": -1})", ""},
      {R"({"kind": "activity", "running": 1000})", ""},
      {R"({"kind": "activity", "running": 1.5})", ""},
      {R"({"kind": "activity", "running": 1, "percent": 101})", ""},
      {R"({"kind": "activity", "running": 1, "percent": -1})", ""},
      {R"({"kind": "activity", "running": 1, "percent": 2.5})", ""},
      {R"({"kind": "activity", "running": 1, "percent": 2, "extra": 1})", ""},
      {R"({"kind": "activity", "percent": 2})", ""},
      {R"({"kind": "paste", "text": "x"})", ""},
      {R"({"kind": "saved", "title": "x", "percent": 2})", ""},
      {R"(["saved", "x"])", ""},
      {"not json", ""},
      {"{\"kind\": \"saved\", \"title\": \"" + std::string(5000, 'a') + "\"}", ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.text.substr(0, 60));
    const auto message = parse_desktop_message(test.text);
    std::string notice;
    if (message && message->kind == DesktopMessage::Kind::Activity) {
      notice = "running " + std::to_string(message->running);
      if (message->percent != 0) notice += " at " + std::to_string(message->percent) + " %";
    } else if (message && message->kind == DesktopMessage::Kind::Paste) {
      notice = "paste";
    } else if (message && message->kind == DesktopMessage::Kind::ChooseFolder) {
      notice = "choose at " + message->folder;
    } else if (message) {
      notice = notification_text(*message);
    }
    EXPECT_EQ(notice, test.notice);
  }
}

// The window's title follows the activity messages, the same on every system.
TEST(DesktopMessage, TheTitleShowsWhatIsRunningAndHowFar) {
  const struct {
    int running, percent;
    std::string title;
  } cases[] = {
      {0, 0, "Quorvane"},
      {0, 40, "Quorvane"},
      {1, 23, "Quorvane \u00b7 1 downloading \u00b7 23 %"},
      {3, 0, "Quorvane \u00b7 3 downloading \u00b7 0 %"},
      {999, 100, "Quorvane \u00b7 999 downloading \u00b7 100 %"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.title);
    DesktopMessage activity{
        .kind = DesktopMessage::Kind::Activity, .title = {}, .running = test.running, .percent = test.percent};
    EXPECT_EQ(window_title(activity), test.title);
  }
}

}  // namespace
}  // namespace quorvane
