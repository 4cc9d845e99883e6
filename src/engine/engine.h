#pragma once
#include <atomic>
#include <functional>
#include <stdexcept>
#include <optional>
#include <string>

#include "common/json_text.h"
#include "engine/engine_output.h"
#include "engine/engine_settings.h"

namespace quorvane {

// Thrown by Engine::download once Hooks::cancelled was set; the engine and
// what it started have ended, and its partial files stay.
class DownloadCancelled : public std::runtime_error {
 public:
  DownloadCancelled() : std::runtime_error("Download cancelled") {}
};

// The downloader engine as Quorvane uses it. Each look-up and download is one
// engine instance, started (or taken from those prepared ahead) and ended within
// the call, also when it fails.
class Engine {
 public:
  virtual ~Engine() = default;

  // The info record of `url`, metadata only: whatever JSON value the engine
  // gave (an object for a video or a playlist). Throws EngineError
  // carrying the engine's own error text when the look-up fails.
  virtual Json look_up(const std::string& url, const LookupSettings& settings) = 0;

  // Downloads `url` as `settings` say, calling the hooks on the calling thread
  // in the order of the engine's events; quiet_hook whenever the engine has
  // said nothing for settings.quiet_notice. Ends the engine with
  // FailureError(sentences::STALLED) once it has done no work (no new byte, no
  // finished stream, no post-processing step) for settings.silence_limit,
  // whatever else it prints. Returns what the engine's final record said
  // (the video, its title, the finished file's absolute path), or nothing
  // when it printed none. Throws
  // FailureError(sentences::LIVE) for a live stream, EngineError
  // carrying the engine's own error text when the download fails.
  struct Hooks {
    std::function<void(const ProgressEvent& progress)> progress_hook;
    std::function<void(const PostprocessEvent& step)> postprocessor_hook;
    std::function<void()> quiet_hook{};
    // Set from another thread to end the download: it then throws DownloadCancelled.
    const std::atomic<bool>* cancelled = nullptr;
    // The engine has reported its final file (the finished download is in
    // place), before it has ended.
    std::function<void()> final_file_hook{};
    // A download from a record failed and the engine went on to fetch the
    // link itself, as a download of its own: the events that follow are its.
    std::function<void()> link_hook{};
    // The download waits while an installed copy fetches its first engine:
    // said once, before the wait.
    std::function<void()> awaiting_engine_hook{};
  };
  virtual std::optional<EngineResult> download(const std::string& url, const DownloadSettings& settings,
                                               const Hooks& hooks) = 0;

  // A download may follow soon (a look-up has begun): an engine that can get
  // ready ahead of it does so. Returns at once; the process it may start
  // outlives the call: it waits until a download takes it, it goes stale, or
  // this object goes.
  virtual void prepare_download() {}

  // Gets an engine ready for the next look-up, as prepare_download does for
  // a download; the application calls it once at start, and each look-up
  // readies the next itself.
  virtual void prepare_look_up() {}

  // Ends the engines made ready ahead, which run the engine's program as it
  // was when they started: for after that program has been replaced.
  virtual void discard_waiting() {}

  // What the engine is (its version, its JavaScript runtime); may wait for it
  // to be learnt. Empty when unknown.
  virtual EngineProfile profile() { return {}; }
};

}  // namespace quorvane
