#pragma once
#include <string>
#include <string_view>

namespace quorvane {

// Collects the engine's failure text from its standard error: the lines that
// begin with "ERROR: " (also after a colour sequence; a line that is exactly
// "ERROR: " is joined to the next) and its command-line complaints
// ("yt-dlp: error: ..."), then its "WARNING: " lines, which often say why
// (no JavaScript runtime). Joined by line feeds, bounded. Owned by one run.
class EngineErrorText {
 public:
  // One line of standard error, without its line end.
  void take_line(std::string_view line);
  // The failure message: the error lines, or `fallback` when there were
  // none; then the warnings.
  std::string message(const std::string& fallback) const;

 private:
  std::string errors_;
  std::string warnings_;
  bool join_next_ = false;
};

}  // namespace quorvane
