#include "shell/desktop_message.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(DesktopMessage, TakesOnlyTheThreeShapesThePageSends) {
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
      // Everything else is ignored.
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
      {R"(["saved", "x"])", ""},
      {"not json", ""},
      {"{\"kind\": \"saved\", \"title\": \"" + std::string(5000, 'a') + "\"}", ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.text.substr(0, 60));
    const auto message = parse_desktop_message(test.text);
    std::string notice;
    if (message) {
      notice = message->kind == DesktopMessage::Kind::Activity ? "running " + std::to_string(message->running)
                                                               : notification_text(*message);
    }
    EXPECT_EQ(notice, test.notice);
  }
}

}  // namespace
}  // namespace quorvane
