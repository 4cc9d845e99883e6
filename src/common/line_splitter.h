#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace quorvane {

// Cuts a stream of output into lines as it arrives, each handed on once,
// without re-scanning what came before. Lines end at "\n" (and at "\r" too
// when asked); a line longer than `max_line` is cut to that length and the
// rest of it dropped, so no output can grow memory without bound.
class LineSplitter {
 public:
  using Sink = std::function<void(std::string_view line)>;
  LineSplitter(bool split_at_carriage_return, std::size_t max_line, Sink sink);

  void feed(std::string_view data);
  // Hands on an unfinished last line, if any.
  void finish();

 private:
  bool split_at_carriage_return_;
  std::size_t max_line_;
  Sink sink_;
  std::string pending_;
  bool overflowed_ = false;
};

}  // namespace quorvane
