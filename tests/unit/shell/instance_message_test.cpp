#include "shell/instance_message.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(InstanceMessage, CarriesOnlyOnePrintableLineAsALink) {
  const struct {
    std::string text;
    bool carried;
  } cases[] = {
      {"https://youtu.be/dQw4w9WgXcQ", true},
      {"  youtube.com/watch?v=dQw4w9WgXcQ  ", true},  // the page's field trims and judges it
      {"not a link at all", true},                    // and says so
      {"https://youtu.be/é?t=1", true},
      {std::string(MAX_HANDED_LINK_BYTES, 'a'), true},
      {std::string(MAX_HANDED_LINK_BYTES + 1, 'a'), false},
      {"", false},
      {"https://youtu.be/a\nb", false},
      {"https://youtu.be/a\rb", false},
      {"https://youtu.be/a\tb", false},
      {std::string("https://youtu.be/a\0b", 20), false},
      {"https://youtu.be/a\x7f", false},
      {"https://youtu.be/a\xc2\x85", false},      // U+0085, a line end
      {"https://youtu.be/a\xe2\x80\xa8", false},  // U+2028
      {"https://youtu.be/a\xff", false},          // not UTF-8
      {"https://youtu.be/\xed\xa0\x80", false},   // a surrogate
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.text.substr(0, 40));
    EXPECT_EQ(is_handed_link(test.text), test.carried);
    // What is carried comes back as it went; what is not is left out.
    const auto back = parse_hand_over_message(hand_over_message({.link = test.text, .startup_id = ""}));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->link, test.carried ? std::optional(test.text) : std::nullopt);
  }
}

TEST(InstanceMessage, CarriesADesktopStartupId) {
  const struct {
    std::string id;
    bool carried;
  } cases[] = {
      {"gnome-shell/Quorvane/4211-0-desk_TIME123456", true},
      {"0f9e6a4c-3d2b-11ef-9a1e-4b2c8f6d7e5a", true},
      {std::string(MAX_STARTUP_ID_BYTES, 'x'), true},
      {std::string(MAX_STARTUP_ID_BYTES + 1, 'x'), false},
      {"two words", false},
      {"line\nend", false},
      {"café", false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.id.substr(0, 40));
    EXPECT_EQ(is_startup_id(test.id), test.carried);
    const auto back = parse_hand_over_message(hand_over_message({.link = std::nullopt, .startup_id = test.id}));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->startup_id, test.carried ? test.id : "");
    EXPECT_EQ(back->link, std::nullopt);
  }
}

TEST(InstanceMessage, ReadsOnlyWhatALaterStartWrites) {
  const std::string long_link(MAX_HANDED_LINK_BYTES + 1, 'a');
  const struct {
    std::string text;
    std::optional<std::string> link;  // when taken
    std::string startup;
    bool taken;
  } cases[] = {
      {"{}\n", std::nullopt, "", true},
      {"{\"link\": \"https://youtu.be/x\"}\n", "https://youtu.be/x", "", true},
      {"{\"startup\": \"id_TIME5\", \"link\": \"https://youtu.be/x\"}\n", "https://youtu.be/x", "id_TIME5", true},
      {"{\"link\": \"https://youtu.be/\\u00e9\"}\n", "https://youtu.be/é", "", true},
      // Not one line, not closed by one, or more than one.
      {"{}", std::nullopt, "", false},
      {"{}\n{}\n", std::nullopt, "", false},
      {"{\"link\": \"a\"}\r\n", std::nullopt, "", false},
      // Not the shape.
      {"\n", std::nullopt, "", false},
      {"link https://youtu.be/x\n", std::nullopt, "", false},
      {"[\"https://youtu.be/x\"]\n", std::nullopt, "", false},
      {"{\"link\": 5}\n", std::nullopt, "", false},
      {"{\"link\": \"\"}\n", std::nullopt, "", false},
      {"{\"link\": \"a\\nb\"}\n", std::nullopt, "", false},
      {"{\"link\": \"a\\u0000b\"}\n", std::nullopt, "", false},
      {"{\"link\": \"" + long_link + "\"}\n", std::nullopt, "", false},
      {"{\"startup\": \"a b\"}\n", std::nullopt, "", false},
      {"{\"link\": \"a\", \"page\": 1}\n", std::nullopt, "", false},
      {"{\"link\": {\"deeper\": \"a\"}}\n", std::nullopt, "", false},
      {"{\"link\": \"a\"} trailing\n", std::nullopt, "", false},
      {"{\"link\": \"" + std::string(MAX_HAND_OVER_BYTES, 'a') + "\"}\n", std::nullopt, "", false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.text.substr(0, 60));
    const auto hand_over = parse_hand_over_message(test.text);
    ASSERT_EQ(hand_over.has_value(), test.taken);
    if (!hand_over) continue;
    EXPECT_EQ(hand_over->link, test.link);
    EXPECT_EQ(hand_over->startup_id, test.startup);
  }
}

}  // namespace
}  // namespace quorvane
