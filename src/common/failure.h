#pragma once
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvane {

// What went wrong, as the page and other clients decide on it: each kind has
// a stable code on the wire ("invalid-link", "network", ...), whatever the
// sentence says. The kinds, and what goes with each, are the rows of
// failure_kinds.h.
enum class FailureKind {
#define QUORVANE_FAILURE_KIND(name, code, status, sentence) name,
#include "common/failure_kinds.h"
#undef QUORVANE_FAILURE_KIND
};

// A failure as a value: its kind and the sentence the user reads.
struct Failure {
  FailureKind kind = FailureKind::Internal;
  std::string sentence;
  // True of the failures a sign-in through the browser may get past (the bot
  // check, an age or members wall, a private video): the page then offers one.
  bool sign_in_may_help = false;
};

// A fixed sentence with the kind it reports; what the sentence file holds.
struct Sentence {
  FailureKind kind;
  std::string_view text;

  operator Failure() const { return Failure{kind, std::string(text)}; }
};

// One kind's row of the failure table.
struct FailureKindRow {
  FailureKind kind;
  std::string_view code;     // lower-case words joined by "-"
  int http_status;           // a plain number: common/ knows nothing of HTTP
  const Sentence* sentence;  // true of every failure of the kind; null where each cause has its own
};

// The table: one row a kind, in the enum's order.
std::span<const FailureKindRow> failure_kind_rows();

// The kind's row; Internal's for a value outside the enum.
const FailureKindRow& failure_kind_row(FailureKind kind);

// The kind's code: lower-case words joined by "-".
std::string_view failure_code(FailureKind kind);

// Thrown where a failure ends the work; what() is the sentence.
class FailureError : public std::runtime_error {
 public:
  explicit FailureError(Failure failure)
      : std::runtime_error(failure.sentence), kind_(failure.kind), sign_in_may_help_(failure.sign_in_may_help) {}
  FailureError(Sentence sentence) : FailureError(Failure(sentence)) {}
  FailureError(FailureKind kind, const std::string& sentence) : FailureError(Failure{kind, sentence}) {}

  FailureKind kind() const { return kind_; }
  Failure failure() const { return Failure{kind_, what(), sign_in_may_help_}; }

 private:
  FailureKind kind_;
  bool sign_in_may_help_;
};

}  // namespace quorvane
