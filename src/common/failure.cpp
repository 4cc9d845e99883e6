#include "common/failure.h"

#include "common/sentences.h"

namespace quorvane {
namespace {

constexpr FailureKindRow ROWS[] = {
#define QUORVANE_FAILURE_KIND(name, code, status, sentence) {FailureKind::name, code, status, sentence},
#include "common/failure_kinds.h"
#undef QUORVANE_FAILURE_KIND
};

// A default sentence named on the wrong row would answer one kind's failure
// with another kind's words.
constexpr bool sentences_match_their_rows() {
  for (const FailureKindRow& row : ROWS) {
    if (row.sentence != nullptr && row.sentence->kind != row.kind) return false;
  }
  return true;
}
static_assert(sentences_match_their_rows(), "a default sentence reports another kind");

}  // namespace

std::span<const FailureKindRow> failure_kind_rows() { return ROWS; }

const FailureKindRow& failure_kind_row(FailureKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < std::size(ROWS) ? ROWS[index] : ROWS[static_cast<std::size_t>(FailureKind::Internal)];
}

std::string_view failure_code(FailureKind kind) { return failure_kind_row(kind).code; }

}  // namespace quorvane
