#pragma once
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>
#include <future>
#include <string>
#include <string_view>

#include "common/child_process.h"
#include "media/engine/engine.h"

namespace quorvane {

// The engine as a child process: the program at `program`, given an argument
// list (never a shell), its output read as it arrives.
// Its command lines follow the engine's profile, learnt off the calling
// thread (an engine whose profile is not given is taken as the oldest).
class ChildProcessEngine : public Engine {
 public:
  explicit ChildProcessEngine(std::filesystem::path program,
                              std::shared_future<EngineProfile> profile = known_profile({}));
  ~ChildProcessEngine() override;
  Json look_up(const std::string& url, const LookupSettings& settings) override;
  std::optional<Json> download(const std::string& url, const DownloadSettings& settings,
                               const Hooks& hooks) override;
  EngineProfile profile() override { return profile_.get(); }
  // Starts an engine that waits for its download's options on its input, so
  // that a download from a look-up's record needs no start-up of its own.
  // At most one waits at a time; unused, it is ended after WAITING_ENGINE_FOR.
  void prepare_download() override;

  static constexpr std::chrono::minutes WAITING_ENGINE_FOR{10};

  // A profile that is already known, as a future.
  static std::shared_future<EngineProfile> known_profile(EngineProfile profile);

  struct Waiting;  // the engine started ahead, shared with its timer

 private:
  // The engine started ahead, if it still waits; nothing otherwise.
  std::unique_ptr<WaitingChild> take_waiting_engine();

  std::filesystem::path program_;
  std::shared_future<EngineProfile> profile_;
  std::shared_ptr<Waiting> waiting_;
};

// The engine's arguments as the text of a configuration it reads: each one
// quoted for its shell-like reader, one per line.
std::string engine_configuration(const std::vector<std::string>& arguments);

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
