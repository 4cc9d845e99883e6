#include "common/utf8.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(Utf8, ValidatesAndRepairsByMaximalSubparts) {
  const struct {
    std::string bytes;
    bool valid;
    std::string repaired;
  } cases[] = {
      {"plain", true, "plain"},
      {"é日😀", true, "é日😀"},
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},       // overlong
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // > U+10FFFF
      {"a\xE2\x82", false, "a\xEF\xBF\xBD"},                 // truncated: one replacement
      {"\xE2\x82z", false, "\xEF\xBF\xBDz"},
      {"\xFF\xFF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.bytes);
    EXPECT_EQ(is_valid_utf8(test.bytes), test.valid);
    EXPECT_EQ(repair_utf8(test.bytes), test.repaired);
  }
}

}  // namespace
}  // namespace quorvane
