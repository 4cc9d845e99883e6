/*
 * Keeps the unfinished line in pending_ between feed calls, so a line may arrive in many pieces;
 * finish belongs after the last feed.
 */
#include "common/line_splitter.h"

namespace quorvane {

LineSplitter::LineSplitter(bool split_at_carriage_return, std::size_t max_line, Sink sink)
    : split_at_carriage_return_(split_at_carriage_return), max_line_(max_line), sink_(std::move(sink)) {}

void LineSplitter::feed(std::string_view data) {
  // With "\r" as a terminator too, "a\r\nb" hands on "a", then an empty line, and keeps "b".
  const char* terminators = split_at_carriage_return_ ? "\n\r" : "\n";
  while (!data.empty()) {
    const std::size_t end = data.find_first_of(terminators);
    const std::string_view piece = data.substr(0, end);
    if (!overflowed_) {
      // pending_ never exceeds max_line_, so this cannot wrap. With a limit of 5, "abc" then
      // "defg" keeps "abcde" and drops the rest up to the next terminator.
      const std::size_t room = max_line_ - pending_.size();
      pending_.append(piece.substr(0, room));
      overflowed_ = piece.size() > room;
    }
    if (end == std::string_view::npos) return;
    sink_(pending_);
    pending_.clear();
    overflowed_ = false;
    data.remove_prefix(end + 1);
  }
}

void LineSplitter::finish() {
  if (!pending_.empty()) sink_(pending_);
  pending_.clear();
  overflowed_ = false;
}

}  // namespace quorvane
