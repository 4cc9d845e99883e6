#pragma once
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/engine.h"
#include "engine/waiting_engines.h"
#include "processes/child_process.h"

namespace quorvane {

// The engine as a child process: the program at `program`, started among
// `children` (which must outlive this), given an argument list (never a
// shell), its output read as it arrives. Its command lines follow the
// engine's profile, learnt off the calling thread (an engine whose profile is
// not given is taken as the oldest). A download runs in the working folder
// its settings name; engines started ahead run in `working_folder`, and only
// a download with that folder takes one. An engine started ahead and unused
// for `idle_limit` is replaced by a fresh one. Any thread.
class ChildProcessEngine : public Engine {
 public:
  ChildProcessEngine(ChildProcesses& children, std::filesystem::path program,
                     std::shared_future<EngineProfile> profile = known_profile({}),
                     std::filesystem::path working_folder = {},
                     std::chrono::milliseconds idle_limit = WaitingEngines::FRESH_FOR);
  Json look_up(const std::string& url, const LookupSettings& settings) override;
  std::optional<EngineResult> download(const std::string& url, const DownloadSettings& settings,
                               const Hooks& hooks) override;
  EngineProfile profile() override { return current().profile.get(); }
  // Starts an engine that waits for its download's options (WaitingEngines);
  // a download from a look-up's record takes it.
  void prepare_download() override { current().download_engines->prepare(); }
  // Starts an engine that waits for the next look-up's link (lookup_ahead.h),
  // once the profile is known; from then on each look-up readies the next.
  void prepare_look_up() override;
  // Ends the engines started ahead, of both kinds, and any being started:
  // for after the program's file was replaced.
  void discard_waiting() override;

  // A new engine is in place at `program`: runs from now on start it, and
  // engines started ahead from the old one are ended unused. Runs already
  // going keep theirs.
  void use_engine(std::filesystem::path program, std::shared_future<EngineProfile> profile);

  // Where each command line built from now on learns the browser whose
  // sign-in the engine uses: the value of --cookies-from-browser, or empty
  // for none. Asked each time, on the thread that builds it; it must not
  // call back here.
  void follow_sign_in(std::function<std::string()> cookies_from_browser);
  // The sign-in has changed: the engine started ahead for a look-up, which
  // read the cookies when it started, is replaced by one with the new
  // option. One started ahead for a download reads its options, and the
  // cookies, only once its download comes: it stays.
  void sign_in_changed();

  // A profile that is already known, as a future.
  static std::shared_future<EngineProfile> known_profile(EngineProfile profile);

 private:
  struct InUse {
    std::filesystem::path program;
    std::shared_future<EngineProfile> profile;
    std::shared_ptr<WaitingEngines> download_engines;
    std::shared_ptr<WaitingEngines> lookup_engines;
  };
  InUse current() const;
  std::string sign_in() const;
  std::vector<std::string> lookup_ahead(const EngineProfile& profile) const;

  ChildProcesses& children_;
  std::filesystem::path working_folder_;
  std::chrono::milliseconds idle_limit_;
  std::atomic<bool> lookups_ahead_{false};  // prepare_look_up was called
  mutable std::mutex lock_;  // guards in_use_ and sign_in_
  InUse in_use_;
  std::function<std::string()> sign_in_;
};

}  // namespace quorvane
