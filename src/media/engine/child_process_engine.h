#pragma once
#include <filesystem>
#include <future>
#include <string>
#include <string_view>

#include "media/engine/engine.h"

namespace quorvane {

// The engine as a child process: the program at `program`, given an argument
// list (never a shell), its output read as it arrives.
// Its command lines follow the engine's profile, learnt off the calling
// thread (an engine whose profile is not given is taken as the oldest).
class ChildProcessEngine : public Engine {
 public:
  explicit ChildProcessEngine(std::filesystem::path program,
                              std::shared_future<EngineProfile> profile = known_profile({}))
      : program_(std::move(program)), profile_(std::move(profile)) {}
  Json look_up(const std::string& url, const LookupSettings& settings) override;
  std::optional<Json> download(const std::string& url, const DownloadSettings& settings,
                               const Hooks& hooks) override;
  EngineProfile profile() override { return profile_.get(); }

  // A profile that is already known, as a future.
  static std::shared_future<EngineProfile> known_profile(EngineProfile profile);

 private:
  std::filesystem::path program_;
  std::shared_future<EngineProfile> profile_;
};

// Collects the engine's failure text from its standard error: the lines that
// begin with "ERROR: " (also after a colour sequence; a line that is exactly
// "ERROR: " is joined to the next) and its command-line complaints
// ("yt-dlp: error: ..."), then its "WARNING: " lines, which often say why
// (no JavaScript runtime). Joined by line feeds, bounded.
class EngineErrorText {
 public:
  void take_line(std::string_view line);
  // The failure message: the error lines, or `fallback` when there were
  // none; then the warnings.
  std::string message(const std::string& fallback) const;

 private:
  std::string errors_;
  std::string warnings_;
  bool join_next_ = false;
};

// The JSON the engine printed, parsed. The engine writes NaN and Infinity for
// numbers it could not compute; they are read as null.
Json parse_engine_json(std::string_view text);

}  // namespace quorvane
