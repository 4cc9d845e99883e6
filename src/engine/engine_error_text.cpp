#include "engine/engine_error_text.h"

#include "common/ascii.h"

namespace quorvane {
namespace {

constexpr std::size_t MAX_ERROR_TEXT = 16384;

// "yt-dlp: error: no such option: --js-runtimes": the program's name (one
// word), then the complaint, as the engine's command-line parser prints it.
bool is_usage_error(std::string_view line) {
  const std::size_t mark = line.find(": error: ");
  return mark != std::string_view::npos && mark > 0 && line.substr(0, mark).find(' ') == std::string_view::npos;
}

}  // namespace

void EngineErrorText::take_line(std::string_view raw_line) {
  const std::string line = without_colour_sequences(raw_line);
  if (join_next_) {
    if (errors_.size() < MAX_ERROR_TEXT) errors_ += line.substr(0, MAX_ERROR_TEXT);
    join_next_ = false;
    return;
  }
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
  return EngineReport{errors_.empty() ? fallback : errors_, warnings_};
}

std::string EngineErrorText::message(const std::string& fallback) const { return report(fallback).combined(); }

}  // namespace quorvane
