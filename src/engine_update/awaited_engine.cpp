#include "engine_update/awaited_engine.h"

#include "common/failure.h"
#include "common/sentences.h"

namespace quorvane {
namespace {

using Clock = std::chrono::steady_clock;

// Returns once the engine may run; throws what a caller that cannot wait longer is told.
void wait_for(const FirstEngine& first, Clock::time_point deadline, const std::atomic<bool>* cancelled) {
  const FirstEngine::Standing standing = first.wait_until(deadline, cancelled);
  switch (standing.state) {
    case FirstEngine::State::Ready:
      return;
    case FirstEngine::State::Failed:
      throw FailureError(FailureKind::RuntimeMissing, standing.sentence);
    case FirstEngine::State::Judging:
    case FirstEngine::State::Waiting:
      if (cancelled && *cancelled) throw DownloadCancelled();
      throw FailureError(sentences::ENGINE_BEING_FETCHED);
  }
}

}  // namespace

Json AwaitedEngine::look_up(const std::string& url, const LookupSettings& settings) {
  const Clock::time_point deadline = Clock::now() + settings.time_limit;
  wait_for(first_, deadline, nullptr);
  LookupSettings within = settings;  // the wait counts
  within.time_limit = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()),
                               std::chrono::milliseconds(1));
  return engine_.look_up(url, within);
}

std::optional<EngineResult> AwaitedEngine::download(const std::string& url, const DownloadSettings& settings,
                                                    const Hooks& hooks) {
  // Said only while Quorvane's own is on its way: judging an engine found takes a moment.
  if (first_.standing().state == FirstEngine::State::Waiting && hooks.awaiting_engine_hook) {
    hooks.awaiting_engine_hook();
  }
  // Waiting for the engine is no work done: the same limit as a silent engine's.
  wait_for(first_, Clock::now() + settings.silence_limit, hooks.cancelled);
  return engine_.download(url, settings, hooks);
}

void AwaitedEngine::prepare_download() {
  if (first_.standing().state == FirstEngine::State::Ready) engine_.prepare_download();
}

void AwaitedEngine::prepare_look_up() {
  if (first_.standing().state == FirstEngine::State::Ready) engine_.prepare_look_up();
}

}  // namespace quorvane
