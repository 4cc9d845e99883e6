#pragma once
#include <string>
#include <string_view>

namespace quorvane {

// What a failed engine run said, in two parts: the error names the failure;
// the warnings can only explain it (why no format was left).
struct EngineReport {
  std::string error;     // its error lines, or a stand-in when it wrote none
  std::string warnings;  // its "WARNING: " lines, "" for none

  // The error, then the warnings: the whole text, as a log shows it.
  std::string combined() const;
};

// Collects the engine's failure text from its standard error: the lines that
// begin with "ERROR: " (also after a colour sequence; a line that is exactly
// "ERROR: " is joined to the next) and its command-line complaints
// ("yt-dlp: error: ..."), and apart from them its "WARNING: " lines, which
// often say why (no JavaScript runtime). Each part joined by line feeds,
// bounded. An engine that dies of an exception it did not catch prints a
// Python traceback and no error line: then the traceback's last line, the
// exception itself ("PermissionError: [Errno 13] ..."), is the error. Owned by
// one run.
class EngineErrorText {
 public:
  // One line of standard error, without its line end.
  void take_line(std::string_view line);
  // The error lines, else the last traceback's exception, else `fallback`;
  // and the warnings.
  EngineReport report(const std::string& fallback) const;
  // report(fallback).combined().
  std::string message(const std::string& fallback) const;

 private:
  // True when `line` belongs to a traceback, which it then reads.
  bool take_traceback_line(const std::string& line);

  std::string errors_;
  std::string warnings_;
  std::string exception_;  // the last traceback's last line
  bool join_next_ = false;
  bool in_traceback_ = false;
};

}  // namespace quorvane
