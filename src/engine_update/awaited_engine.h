#pragma once
#include "engine/engine.h"
#include "engine_update/first_engine.h"

namespace quorvane {

// The engine as look-ups and downloads see it while Quorvane's first engine
// may still be on its way: each waits for it within its own limit (a
// look-up's time limit, a download's silence limit, or its cancel), then
// runs `engine`, or fails with FailureError(kind RuntimeMissing) saying that
// the engine is still being fetched or why it could not be. Nothing is
// started ahead before it is ready. Any thread; `engine` and `first` must
// outlive this.
class AwaitedEngine : public Engine {
 public:
  AwaitedEngine(Engine& engine, const FirstEngine& first) : engine_(engine), first_(first) {}

  Json look_up(const std::string& url, const LookupSettings& settings) override;
  std::optional<EngineResult> download(const std::string& url, const DownloadSettings& settings,
                                       const Hooks& hooks) override;
  void prepare_download() override;
  void prepare_look_up() override;
  void discard_waiting() override { engine_.discard_waiting(); }
  EngineProfile profile() override { return engine_.profile(); }

 private:
  Engine& engine_;
  const FirstEngine& first_;
};

}  // namespace quorvane
