#include "common/failure.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace quorvane {
namespace {

bool is_lower_case_words_joined_by_hyphens(std::string_view code) {
  if (code.empty() || code.front() == '-' || code.back() == '-') return false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '-' ? code[i - 1] == '-' : !(c >= 'a' && c <= 'z')) return false;
  }
  return true;
}

TEST(FailureKinds, EveryKindFindsItsOwnRowAndAnythingElseInternals) {
  const auto rows = failure_kind_rows();
  ASSERT_FALSE(rows.empty());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].code);
    EXPECT_EQ(static_cast<std::size_t>(rows[i].kind), i) << "rows in the enum's order";
    EXPECT_EQ(&failure_kind_row(rows[i].kind), &rows[i]);
    EXPECT_EQ(failure_code(rows[i].kind), rows[i].code);
  }
  // A value no row has, as a cast from stored or foreign data could make.
  for (const auto stray : {static_cast<FailureKind>(rows.size()), static_cast<FailureKind>(-1)}) {
    EXPECT_EQ(failure_kind_row(stray).kind, FailureKind::Internal);
    EXPECT_EQ(failure_code(stray), "internal");
  }
}

TEST(FailureKinds, CodesAreUniqueLowerCaseWordsAndStatusesAreHttpErrors) {
  std::set<std::string_view> seen;
  for (const FailureKindRow& row : failure_kind_rows()) {
    SCOPED_TRACE(std::string(row.code) + " of kind " + std::to_string(static_cast<int>(row.kind)));
    EXPECT_TRUE(is_lower_case_words_joined_by_hyphens(row.code));
    EXPECT_TRUE(seen.insert(row.code).second) << "a code two kinds share";
    EXPECT_GE(row.http_status, 400);
    EXPECT_LE(row.http_status, 599);
  }
}

TEST(FailureKinds, ADefaultSentenceIsAFullSentenceOfItsOwnKind) {
  int with_sentence = 0;
  for (const FailureKindRow& row : failure_kind_rows()) {
    if (row.sentence == nullptr) continue;
    SCOPED_TRACE(row.code);
    ++with_sentence;
    EXPECT_EQ(row.sentence->kind, row.kind);
    EXPECT_FALSE(row.sentence->text.empty());
    EXPECT_TRUE(row.sentence->text.ends_with('.'));
  }
  EXPECT_GT(with_sentence, 0);
  // What answers when nothing better is known must have words of its own.
  ASSERT_NE(failure_kind_row(FailureKind::Internal).sentence, nullptr);
}

TEST(FailureKinds, TheCodeCheckRefusesWhatIsNotLowerCaseWordsJoinedByHyphens) {
  const struct {
    std::string_view code;
    bool fits;
  } cases[] = {
      {"local", true}, {"sign-in-check", true}, {"", false},        {"-local", false},
      {"local-", false}, {"disk--full", false},  {"DiskFull", false}, {"disk_full", false},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(is_lower_case_words_joined_by_hyphens(test.code), test.fits) << test.code;
  }
}

}  // namespace
}  // namespace quorvane
