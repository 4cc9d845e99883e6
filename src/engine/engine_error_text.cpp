#include "engine/engine_error_text.h"

#include "common/ascii.h"

namespace quorvane {
namespace {

constexpr std::size_t MAX_ERROR_TEXT = 16384;
constexpr std::string_view TRACEBACK_HEADER = "Traceback (most recent call last):";

// "yt-dlp: error: no such option: --js-runtimes": the program's name (one
// word), then the complaint, as the engine's command-line parser prints it.
bool is_usage_error(std::string_view line) {
  const std::size_t mark = line.find(": error: ");
  return mark != std::string_view::npos && mark > 0 && line.substr(0, mark).find(' ') == std::string_view::npos;
}

}  // namespace

// Python prints the header, the frames and their source indented, then the
// exception at the left margin. A chained exception starts a traceback of its
// own, and the last one names what ended the run.
bool EngineErrorText::take_traceback_line(const std::string& line) {
  if (line == TRACEBACK_HEADER) {
    in_traceback_ = true;
    return true;
  }
  if (!in_traceback_) return false;
  if (line.empty() || line.front() == ' ' || line.front() == '\t') return true;
  in_traceback_ = false;
  // The engine's own words are never an exception's.
  if (line.starts_with("ERROR: ") || line.starts_with("WARNING: ")) return false;
  exception_ = line.substr(0, MAX_ERROR_TEXT);
  return true;
}

void EngineErrorText::take_line(std::string_view raw_line) {
  const std::string line = without_colour_sequences(raw_line);
  if (join_next_) {
    if (errors_.size() < MAX_ERROR_TEXT) errors_ += line.substr(0, MAX_ERROR_TEXT);
    join_next_ = false;
    return;
  }
  if (take_traceback_line(line)) return;
  std::string* kept = nullptr;
  if (line.starts_with("ERROR: ") || is_usage_error(line)) {
    kept = &errors_;
  } else if (line.starts_with("WARNING: ")) {
    kept = &warnings_;
  }
  if (kept == nullptr || kept->size() >= MAX_ERROR_TEXT) return;
  if (!kept->empty()) *kept += '\n';
  *kept += line.substr(0, MAX_ERROR_TEXT);
  join_next_ = line == "ERROR: ";
}

std::string EngineReport::combined() const { return warnings.empty() ? error : error + "\n" + warnings; }

EngineReport EngineErrorText::report(const std::string& fallback) const {
  return EngineReport{!errors_.empty() ? errors_ : !exception_.empty() ? exception_ : fallback, warnings_};
}

std::string EngineErrorText::message(const std::string& fallback) const { return report(fallback).combined(); }

}  // namespace quorvane
