#include <gtest/gtest.h>

#include <limits>

#include "common/ascii.h"
#include "common/json_values.h"

namespace quorvane {
namespace {

TEST(WholeNumber, ParsesSignDigitsAndSurroundingBlanks) {
  constexpr long long big = std::numeric_limits<long long>::max();
  const struct {
    std::string text;
    std::optional<long long> expected;
  } cases[] = {
      {"12", 12},       {" 12 ", 12},      {"\t12\r\n", 12},   {"+8080", 8080},
      {"-5", -5},       {"0", 0},          {"-0", 0},          {"0065536", 65536},
      {"65537", 65537}, {"99999999999999999999999", big},      {"-99999999999999999999", -big},
      {"", std::nullopt},    {" ", std::nullopt},  {"abc", std::nullopt},
      {"1 2", std::nullopt}, {"12abc", std::nullopt}, {"1_000", std::nullopt},
      {"+", std::nullopt},   {"+-1", std::nullopt}, {"0x10", std::nullopt}, {"1.0", std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.text);
    EXPECT_EQ(parse_whole_number(test.text), test.expected);
  }
}

TEST(WholeNumber, FromAJsonValue) {
  const struct {
    Json value;
    std::optional<long long> expected;
  } cases[] = {
      {720, 720},     {720.9, 720},   {-720.9, -720}, {1e30, 9200000000000000000LL},
      {true, 1},      {false, 0},     {" 1080 ", 1080}, {"+720", 720},
      {18446744073709551615ULL, std::numeric_limits<long long>::max()},
      {"720p", std::nullopt},  {"720.0", std::nullopt}, {"", std::nullopt},
      {Json(), std::nullopt},  {Json::array({720}), std::nullopt}, {Json{{"q", 720}}, std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(to_json_text(test.value));
    EXPECT_EQ(whole_number_of(test.value), test.expected);
  }
}

}  // namespace
}  // namespace quorvane
