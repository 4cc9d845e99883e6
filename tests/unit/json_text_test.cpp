#include "common/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvane {
namespace {

TEST(JsonText, OneLineWithSeparatorsAndInsertionOrder) {
  // The keys go in out of alphabetical order, so a map that sorts them would be caught.
  Json value;
  value["zeta"] = 1;
  value["alpha"] = Json::array({1, "two", nullptr, true, false});
  value["empty"] = Json::object();
  value["nested"] = Json{{"b", Json::array()}, {"a", 2}};
  EXPECT_EQ(to_json_text(value),
            R"({"zeta": 1, "alpha": [1, "two", null, true, false], "empty": {}, )"
            R"("nested": {"b": [], "a": 2}})");
}

TEST(JsonText, StringsKeepNonAsciiAndEscapeOnlyWhatJsonRequires) {
  // Inputs are std::string because one holds a NUL, which needs an explicit length to survive.
  // Only control characters below 0x20 need an escape, so 0x7f goes out as it is. Each invalid
  // byte becomes one U+FFFD, written as EF BF BD.
  const struct {
    std::string input;
    std::string expected;
  } cases[] = {
      {"Café 日本 😀", "\"Café 日本 😀\""},
      {"quote \" backslash \\ solidus /", R"("quote \" backslash \\ solidus /")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {std::string("nul\0end", 7), R"("nul\u0000end")"},
      {"bad \xff\xfe byte", "\"bad \xEF\xBF\xBD\xEF\xBF\xBD byte\""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.input);
    EXPECT_EQ(to_json_text(Json(test.input)), test.expected);
  }
}

TEST(JsonText, NumbersInShortestRoundTripForm) {
  // A whole double keeps ".0" so that it stays distinct from an integer. The exponent form starts
  // below 0.0001 and at 1e16, with at least two exponent digits. NaN has no JSON form and becomes
  // null. 9007199254740993 is 2^53 + 1, which a double cannot hold, so integers must not pass
  // through one.
  const struct {
    Json input;
    std::string expected;
  } cases[] = {
      {Json(0), "0"},
      {Json(0.0), "0.0"},
      {Json(-0.0), "-0.0"},
      {Json(10 * 0.94), "9.399999999999999"},
      {Json(100.0), "100.0"},
      {Json(-2.5), "-2.5"},
      {Json(123.456), "123.456"},
      {Json(0.0001), "0.0001"},
      {Json(0.00001), "1e-05"},
      {Json(2.5e-5), "2.5e-05"},
      {Json(1e15), "1000000000000000.0"},
      {Json(1e16), "1e+16"},
      {Json(1e22), "1e+22"},
      {Json(123456789012345678.0), "1.2345678901234568e+17"},
      {Json(5e-324), "5e-324"},
      {Json(1.7976931348623157e308), "1.7976931348623157e+308"},
      {Json(std::nan("")), "null"},
      {Json(9007199254740993LL), "9007199254740993"},
      {Json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.expected);
    EXPECT_EQ(to_json_text(test.input), test.expected);
  }
}

TEST(JsonText, IndentedFormMatchesTheHistoryFileLayout) {
  Json value;
  // Empty arrays and objects stay on one line as [] and {}, even inside an indented parent.
  value["a"] = Json::array({1, Json{{"b", nullptr}, {"c", Json::array()}}, Json::object()});
  value["é"] = "x\x01/";
  EXPECT_EQ(to_json_text_indented(value, 2),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    {\n"
            "      \"b\": null,\n"
            "      \"c\": []\n"
            "    },\n"
            "    {}\n"
            "  ],\n"
            "  \"é\": \"x\\u0001/\"\n"
            "}");
  EXPECT_EQ(to_json_text_indented(Json::array(), 2), "[]");
}

TEST(JsonText, DeepNestingDoesNotExhaustTheStack) {
  // The limit is lifted with SIZE_MAX, so the text really is built, written and destroyed at this
  // depth. Code that calls itself once per level could overflow the stack here.
  constexpr int depth = 100000;
  const std::string text = std::string(depth, '[') + std::string(depth, ']');
  const Json value = parse_json_strict(text, SIZE_MAX);
  ASSERT_TRUE(value.is_array());
  EXPECT_EQ(to_json_text(value), text);
}

TEST(JsonText, OutsideJsonNestedPastTheLimitIsRefusedBeforeItIsBuilt) {
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // The limit is inclusive: a depth of exactly MAX_JSON_DEPTH is read and one level more is
  // refused.
  EXPECT_TRUE(parse_json_strict(nested(MAX_JSON_DEPTH)).is_array());
  EXPECT_TRUE(parse_json_strict(nested(MAX_JSON_DEPTH + 1)).is_discarded());
  EXPECT_TRUE(parse_json_strict(R"({"url": )" + nested(5000) + "}").is_discarded());
  // Brackets inside strings, escaped quotes included, do not count.
  const std::string in_text = R"({"a": "\" [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})";
  EXPECT_TRUE(parse_json_strict(in_text).is_object());
  // The outer array is level 1, the object in it level 2 and the array under "a" level 3; the
  // later [2] only reaches 2, so the deepest point counts.
  EXPECT_EQ(json_nesting_depth(R"([{"a": [1]}, [2]])", 64), 3u);
}

TEST(JsonText, StrictParsing) {
  // Whitespace around the value is fine, but any other text after it is refused, as are an empty
  // input, a leading byte-order mark and NaN, which JSON does not define.
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {R"({"a": 1})", true},
      {" \n{\"a\": [1, 2]}\t ", true},
      {"\xEF\xBB\xBF{\"a\": 1}", false},  // byte-order mark
      {R"({"a": 1} x)", false},
      {R"({"a": NaN})", false},
      {"", false},
      {R"({"a": "\ud800"})", false},  // lone surrogate
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.text);
    EXPECT_EQ(!parse_json_strict(test.text).is_discarded(), test.valid);
  }
}

}  // namespace
}  // namespace quorvane
