#include "common/json_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>

#include "support/server_process.h"
#include "support/temp_folder.h"

namespace quorvane {
namespace {

TEST(JsonText, OneLineWithSeparatorsAndInsertionOrder) {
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

// Figures of the kind the API writes (percents, speeds, times, durations),
// as the writer wrote them when it used std::to_chars.
TEST(JsonText, NumbersWeWriteKeepTheirBytes) {
  const struct {
    double input;
    std::string expected;
  } cases[] = {
      {23.4, "23.4"},
      {99.99999999999999, "99.99999999999999"},
      {100.0 / 3, "33.333333333333336"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1712345678.123456, "1712345678.123456"},
      {1712345678.0, "1712345678.0"},
      {1048576.5, "1048576.5"},
      {3.0e-3, "0.003"},
      {6.02214076e23, "6.02214076e+23"},
      {9007199254740992.0, "9007199254740992.0"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {4.9406564584124654e-324 * 3, "1.5e-323"},
      {1e23, "1e+23"},
      {8.41e21, "8.41e+21"},
      {5e-5, "5e-05"},
      {-1e-100, "-1e-100"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.expected);
    EXPECT_EQ(to_json_text(Json(test.input)), test.expected);
  }
}

// Every power of two has the uneven neighbourhood where the nearest short
// decimal may not read back while the one beyond does.
TEST(JsonText, NumbersNextToPowersOfTwoStayShortest) {
  const struct {
    double input;
    std::string expected;
  } cases[] = {
      {std::ldexp(1.0, 54), "1.8014398509481984e+16"},
      {std::ldexp(1.0, -1022), "2.2250738585072014e-308"},
      {std::ldexp(1.0, 1023), "8.98846567431158e+307"},
      {std::ldexp(1.0, -1074), "5e-324"},
      {std::ldexp(1.0, 976), "6.386688990511104e+293"},
      {std::ldexp(1.0, -44), "5.684341886080802e-14"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.expected);
    EXPECT_EQ(to_json_text(Json(test.input)), test.expected);
  }
}

bool decimal_comma_locale() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "fr_FR"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr && *std::localeconv()->decimal_point == ',') return true;
  }
  return false;
}

// The window's toolkit sets the locale from the environment; a decimal comma
// there must not reach the JSON. A machine with no such locale installed
// gets one made for this test from glibc's sources, where it has them.
TEST(JsonText, NumbersIgnoreTheLocalesDecimalPoint) {
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  const TempFolder made;
  bool comma = decimal_comma_locale();
  if (!comma && std::filesystem::exists("/usr/bin/localedef") &&
      std::filesystem::exists("/usr/share/i18n/locales/de_DE")) {
    quorvane::testing::TestProcess localedef({"-i", "de_DE", "-f", "UTF-8", (made.path() / "de_DE.UTF-8").string()},
                                             {{"PATH", "/usr/bin:/bin"}}, "/usr/bin/localedef");
    if (localedef.wait(std::chrono::seconds(60)) == 0) {
      ::setenv("LOCPATH", made.path().c_str(), 1);  // glibc reads it at each setlocale
      comma = decimal_comma_locale();
    }
  }
  if (!comma) {
    std::setlocale(LC_NUMERIC, before.c_str());
    ::unsetenv("LOCPATH");
    GTEST_SKIP() << "no locale with a decimal comma is installed, and none could be made (Debian's locales)";
  }
  const std::string written = to_json_text(Json::array({23.4, 1.5e-7, 100.0, 0.1 + 0.2}));
  std::setlocale(LC_NUMERIC, before.c_str());
  ::unsetenv("LOCPATH");
  EXPECT_EQ(written, "[23.4, 1.5e-07, 100.0, 0.30000000000000004]");
}

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
// Where the standard library has it, the digits are those of std::to_chars.
TEST(JsonText, NumbersMatchTheStandardShortestForm) {
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 5000; ++i) {
    double value = 0;
    const std::uint64_t bits = random();
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value) || value == 0) continue;
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    std::string standard(buffer, end);
    const Json parsed = Json::parse(to_json_text(Json(value)));
    ASSERT_EQ(parsed.get<double>(), value) << standard;
    // The same significant digits: the mantissa of both, without sign, point and zeros.
    const auto digits_of = [](const std::string& text) {
      std::string digits;
      for (const char c : text.substr(0, text.find_first_of("eE"))) {
        if (c >= '0' && c <= '9') digits += c;
      }
      digits.erase(0, digits.find_first_not_of('0'));
      digits.erase(digits.find_last_not_of('0') + 1);
      return digits;
    };
    ASSERT_EQ(digits_of(to_json_text(Json(value))), digits_of(standard)) << standard;
  }
}
#endif

TEST(JsonText, IndentedFormMatchesTheHistoryFileLayout) {
  Json value;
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
  constexpr int depth = 100000;
  const std::string text = std::string(depth, '[') + std::string(depth, ']');
  const Json value = parse_json_strict(text, SIZE_MAX);
  ASSERT_TRUE(value.is_array());
  EXPECT_EQ(to_json_text(value), text);
}

TEST(JsonText, OutsideJsonNestedPastTheLimitIsRefusedBeforeItIsBuilt) {
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_json_strict(nested(MAX_JSON_DEPTH)).is_array());
  EXPECT_TRUE(parse_json_strict(nested(MAX_JSON_DEPTH + 1)).is_discarded());
  EXPECT_TRUE(parse_json_strict(R"({"url": )" + nested(5000) + "}").is_discarded());
  // Brackets inside strings, escaped quotes included, do not count.
  const std::string in_text = R"({"a": "\" [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})";
  EXPECT_TRUE(parse_json_strict(in_text).is_object());
  EXPECT_EQ(json_nesting_depth(R"([{"a": [1]}, [2]])", 64), 3u);
}

TEST(JsonText, StrictParsing) {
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
