#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "media/engine/engine.h"

namespace quorvane {

// The engine as a child process: the program at `program`, given an argument
// list (never a shell), its output read as it arrives.
class ChildProcessEngine : public Engine {
 public:
  explicit ChildProcessEngine(std::filesystem::path program) : program_(std::move(program)) {}
  Json look_up(const std::string& url, const LookupSettings& settings) override;
  std::optional<Json> download(const std::string& url, const DownloadSettings& settings,
                               const Hooks& hooks) override;

 private:
  std::filesystem::path program_;
};

// Collects the engine's error text from its standard error: the lines that
// begin with "ERROR: " (a line that is exactly "ERROR: " is joined to the
// next), joined by line feeds.
class EngineErrorText {
 public:
  void take_line(std::string_view line);
  // The failure message: the error lines, or `fallback` when there were none.
  std::string message(const std::string& fallback) const;

 private:
  std::string text_;
  bool join_next_ = false;
};

// The JSON the engine printed, parsed. The engine writes NaN and Infinity for
// numbers it could not compute; they are read as null.
Json parse_engine_json(std::string_view text);

}  // namespace quorvane
