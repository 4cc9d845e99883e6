#include "engine/waiting_engines.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace quorvane {
namespace {

// Still waiting (not ended on its own or by a stop), and not for too long.
bool is_fresh(const std::unique_ptr<WaitingChild>& child, std::chrono::milliseconds fresh_for) {
  return child && child->is_waiting() && std::chrono::steady_clock::now() - child->started_at() < fresh_for;
}

}  // namespace

struct WaitingEngines::Waiting {
  Waiting(ChildProcesses& children, std::filesystem::path program, std::chrono::milliseconds fresh_for,
          std::filesystem::path working_folder)
      : children(children),
        program(std::move(program)),
        fresh_for(fresh_for),
        working_folder(std::move(working_folder)) {}

  // Used only while `starting` is set by that start, and never once `closed`:
  // the owner's destructor waits for a start to end, and `children` outlives the owner.
  ChildProcesses& children;
  const std::filesystem::path program;
  const std::chrono::milliseconds fresh_for;
  const std::filesystem::path working_folder;

  std::mutex mutex;
  std::condition_variable start_ended;
  std::unique_ptr<WaitingChild> child;
  std::vector<std::string> options;  // the child's
  unsigned long long started = 0;    // tells a timer whether its engine is still the one waiting
  unsigned long long discarded = 0;  // tells a start whether its engine was discarded meanwhile
  bool starting = false;  // one is being started: others need not start theirs
  bool closed = false;    // the owner is gone: nothing more starts
};

namespace {

void start_engine(const std::shared_ptr<WaitingEngines::Waiting>& waiting, const std::vector<std::string>& options) {
  std::unique_ptr<WaitingChild> stale;
  unsigned long long discarded = 0;
  {
    const std::lock_guard lock(waiting->mutex);
    // Many look-ups end together: one engine is enough, and each holds tens of megabytes.
    if (waiting->closed || waiting->starting ||
        (is_fresh(waiting->child, waiting->fresh_for) && waiting->options == options)) {
      return;
    }
    waiting->starting = true;
    discarded = waiting->discarded;
    stale = std::move(waiting->child);
  }
  stale.reset();  // ended outside the lock: that takes a moment
  std::vector<std::string> argv = {waiting->program.string()};
  argv.insert(argv.end(), options.begin(), options.end());
  std::unique_ptr<WaitingChild> child;
  try {
    child = waiting->children.start_waiting(argv, waiting->working_folder);
  } catch (const std::exception&) {
    // Not started (the application stops, or no program): the work starts its own engine.
  }
  std::unique_ptr<WaitingChild> unused;  // declared before the lock: ended after it is let go
  unsigned long long started = 0;
  {
    const std::lock_guard lock(waiting->mutex);
    waiting->starting = false;
    waiting->start_ended.notify_all();
    if (!child) return;
    if (waiting->closed || waiting->discarded != discarded) {
      unused = std::move(child);
      return;
    }
    waiting->child = std::move(child);
    waiting->options = options;
    started = ++waiting->started;
  }
  std::thread([weak = std::weak_ptr<WaitingEngines::Waiting>(waiting), started, fresh_for = waiting->fresh_for] {
    std::this_thread::sleep_for(fresh_for);
    const auto still = weak.lock();
    if (!still) return;
    std::unique_ptr<WaitingChild> unused_now;
    const std::lock_guard lock(still->mutex);
    if (still->started == started) unused_now = std::move(still->child);
  }).detach();
}

}  // namespace

WaitingEngines::WaitingEngines(ChildProcesses& children, std::filesystem::path program,
                               std::chrono::milliseconds fresh_for, std::filesystem::path working_folder)
    : waiting_(std::make_shared<Waiting>(children, std::move(program), fresh_for, std::move(working_folder))) {}

WaitingEngines::~WaitingEngines() {
  std::unique_ptr<WaitingChild> unused;
  std::unique_lock lock(waiting_->mutex);
  waiting_->closed = true;
  // A start under way uses the children's registry: it must end while that is certainly alive.
  waiting_->start_ended.wait(lock, [&] { return !waiting_->starting; });
  unused = std::move(waiting_->child);
  lock.unlock();
}

std::vector<std::string> WaitingEngines::reads_configuration() {
  // The engine's own options, then its configuration from standard input: it
  // starts, loads its modules and waits there.
  return {"--ignore-config", "--config-locations", "-"};
}

void WaitingEngines::prepare(const std::vector<std::string>& options) { start_engine(waiting_, options); }

void WaitingEngines::prepare_when_known(std::function<std::vector<std::string>()> options) {
  std::thread([weak = std::weak_ptr<Waiting>(waiting_), options = std::move(options)] {
    std::vector<std::string> known;
    try {
      known = options();
    } catch (const std::exception&) {
      return;  // unknown options: the work starts its own engine
    }
    if (const auto waiting = weak.lock()) start_engine(waiting, known);
  }).detach();
}

std::unique_ptr<WaitingChild> WaitingEngines::take(const std::vector<std::string>& options) {
  std::unique_ptr<WaitingChild> child;
  bool same_options = false;
  {
    const std::lock_guard lock(waiting_->mutex);
    child = std::move(waiting_->child);
    same_options = waiting_->options == options;
  }
  return same_options && is_fresh(child, waiting_->fresh_for) ? std::move(child) : nullptr;
}

void WaitingEngines::discard_waiting() {
  std::unique_ptr<WaitingChild> unused;
  const std::lock_guard lock(waiting_->mutex);
  ++waiting_->discarded;
  unused = std::move(waiting_->child);
}

const std::filesystem::path& WaitingEngines::working_folder() const { return waiting_->working_folder; }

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
