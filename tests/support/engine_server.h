#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/json_text.h"
#include "common/locations.h"
#include "support/local_media.h"
#include "support/server_process.h"
#include "support/temp_folder.h"

namespace quorvane::testing {

// A server in a home of its own whose engine (the stand-in, on `media`) runs
// one of the two real engines: "debian" (found on PATH as tests have it) or
// "current" (the current release, with the tests' deno when installed, both
// only in Quorvane's runtime folder, and PATH as an app opened from the
// desktop has it). Every engine call is logged.
class EngineServer {
 public:
  // Nothing when the current engine is not beside the checkout.
  static std::unique_ptr<EngineServer> start(const std::string& engine, const LocalMedia& media);
  // The same with the engine sent to `media_template` ("{id}" for the video id) instead.
  static std::unique_ptr<EngineServer> start(const std::string& engine, const std::string& media_template);

  int port() const { return server_->port(); }
  TestProcess& process() { return server_->process(); }
  std::filesystem::path downloads() const { return home_.path() / "Downloads" / "Quorvane"; }
  std::filesystem::path runtime() const { return compute_locations({}, home_.path()).RUNTIME_DIR; }
  // The argument lists the engine was called with, in order.
  std::vector<Json> engine_calls() const;

 private:
  TempFolder home_;
  std::optional<RunningServer> server_;
};

}  // namespace quorvane::testing
