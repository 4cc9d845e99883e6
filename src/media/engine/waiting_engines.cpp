#include "media/engine/waiting_engines.h"

#include <iterator>
#include <mutex>
#include <thread>

namespace quorvane {
namespace {

// The engine's own options, then its configuration from standard input: it
// starts, loads its modules and waits there.
constexpr const char* WAITING_ENGINE_OPTIONS[] = {"--ignore-config", "--config-locations", "-"};

// Still waiting (not ended on its own or by a stop), and not for too long.
bool is_fresh(const std::unique_ptr<WaitingChild>& child, std::chrono::milliseconds fresh_for) {
  return child && child->is_waiting() && std::chrono::steady_clock::now() - child->started_at() < fresh_for;
}

}  // namespace

struct WaitingEngines::Waiting {
  std::mutex mutex;
  std::unique_ptr<WaitingChild> child;
  unsigned long long started = 0;  // tells a timer whether its engine is still the one waiting
  bool starting = false;  // one is being started: others need not start theirs
};

WaitingEngines::WaitingEngines(ChildProcesses& children, std::filesystem::path program,
                               std::chrono::milliseconds fresh_for, std::filesystem::path working_folder)
    : children_(children),
      program_(std::move(program)),
      fresh_for_(fresh_for),
      working_folder_(std::move(working_folder)),
      waiting_(std::make_shared<Waiting>()) {}

WaitingEngines::~WaitingEngines() {
  std::unique_ptr<WaitingChild> unused;
  const std::lock_guard lock(waiting_->mutex);
  unused = std::move(waiting_->child);
}

void WaitingEngines::prepare() {
  std::unique_ptr<WaitingChild> stale;
  {
    const std::lock_guard lock(waiting_->mutex);
    // Many look-ups end together: one engine is enough, and each holds tens of megabytes.
    if (waiting_->starting || is_fresh(waiting_->child, fresh_for_)) return;
    waiting_->starting = true;
    stale = std::move(waiting_->child);
  }
  stale.reset();  // ended outside the lock: that takes a moment
  std::vector<std::string> argv = {program_.string()};
  argv.insert(argv.end(), std::begin(WAITING_ENGINE_OPTIONS), std::end(WAITING_ENGINE_OPTIONS));
  std::unique_ptr<WaitingChild> child;
  try {
    child = children_.start_waiting(argv, working_folder_);
  } catch (const std::exception&) {
    const std::lock_guard lock(waiting_->mutex);
    waiting_->starting = false;
    return;  // the download starts its own engine, as without this one
  }
  unsigned long long started = 0;
  {
    const std::lock_guard lock(waiting_->mutex);
    waiting_->starting = false;
    waiting_->child = std::move(child);
    started = ++waiting_->started;
  }
  std::thread([waiting = std::weak_ptr<Waiting>(waiting_), started, fresh_for = fresh_for_] {
    std::this_thread::sleep_for(fresh_for);
    const auto still = waiting.lock();
    if (!still) return;
    std::unique_ptr<WaitingChild> unused;
    const std::lock_guard lock(still->mutex);
    if (still->started == started) unused = std::move(still->child);
  }).detach();
}

std::unique_ptr<WaitingChild> WaitingEngines::take() {
  std::unique_ptr<WaitingChild> child;
  {
    const std::lock_guard lock(waiting_->mutex);
    child = std::move(waiting_->child);
  }
  return is_fresh(child, fresh_for_) ? std::move(child) : nullptr;
}

std::string engine_configuration(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) {
    text += '\'';
    for (const char c : argument) {
      if (c == '\'') {
        text += "'\"'\"'";  // close, a quoted quote, reopen
      } else {
        text += c;
      }
    }
    text += "'\n";
  }
  return text;
}

}  // namespace quorvane
