#include "engine/waiting_engines.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace quorvane {
namespace {

using Clock = std::chrono::steady_clock;

// Still waiting (not ended on its own or by a stop), and not for too long.
bool is_fresh(const std::unique_ptr<WaitingChild>& child, std::chrono::milliseconds fresh_for) {
  return child && child->is_waiting() && Clock::now() - child->started_at() < fresh_for;
}

// The wait before a start is tried again after a first failure, and how
// long a new engine must wait before it counts as one that does not die at once.
std::chrono::milliseconds first_retry(std::chrono::milliseconds fresh_for) {
  return std::max(fresh_for / 16, std::chrono::milliseconds(1));
}

}  // namespace

struct WaitingEngines::Waiting {
  Waiting(ChildProcesses& children, std::filesystem::path program, std::chrono::milliseconds fresh_for,
          std::filesystem::path working_folder)
      : children(children),
        program(std::move(program)),
        fresh_for(fresh_for),
        working_folder(std::move(working_folder)),
        retries(first_retry(fresh_for), fresh_for) {}

  // Used only while `starting` is set by that start, and never once `closed`:
  // the owner's destructor waits for a start to end, and `children` outlives the owner.
  ChildProcesses& children;
  const std::filesystem::path program;
  const std::chrono::milliseconds fresh_for;
  const std::filesystem::path working_folder;

  std::mutex mutex;
  std::condition_variable changed;  // a start ended, the timer has a new deadline, or the owner is going
  std::unique_ptr<WaitingChild> child;
  std::vector<std::string> options;  // the child's
  // The options the timer keeps an engine waiting with; none after a take or a discard.
  std::optional<std::vector<std::string>> kept;
  bool proven = false;  // the child was still waiting once its first wait was over
  std::optional<Clock::time_point> retry_at;  // when the timer tries again a start that failed
  RetryWait retries;
  unsigned long long discarded = 0;  // tells a start whether its engine was discarded meanwhile
  bool starting = false;  // one is being started: others need not start theirs
  bool closed = false;    // the owner is gone: nothing more starts

  // Under the lock.
  void note_failure() { retry_at = Clock::now() + retries.failed(); }
};

namespace {

enum class StartedBy { work, timer };

// Starts an engine with `options` to wait in place of the one that waits,
// if any; for work (prepare), or for the timer.
void start_engine(WaitingEngines::Waiting& waiting, const std::vector<std::string>& options, StartedBy by) {
  unsigned long long discarded = 0;
  {
    const std::lock_guard lock(waiting.mutex);
    if (waiting.closed) return;
    if (by == StartedBy::work) {
      // Kept from now on (unless there is no time to wait), and started here:
      // the timer starts only replacements and tries again.
      if (waiting.fresh_for.count() > 0) waiting.kept = options;
      if (waiting.starting) return;  // the timer starts these options next, if they differ
      // Many look-ups end together: one engine is enough, and each holds tens of megabytes.
      if (is_fresh(waiting.child, waiting.fresh_for) && waiting.options == options) return;
    } else if (waiting.starting || waiting.kept != options) {
      return;  // taken, discarded or asked for with other options since the timer looked
    }
    waiting.starting = true;
    discarded = waiting.discarded;
  }
  std::vector<std::string> argv = {waiting.program.string()};
  argv.insert(argv.end(), options.begin(), options.end());
  std::unique_ptr<WaitingChild> child;
  bool stopping = false;
  try {
    child = waiting.children.start_waiting(argv, waiting.working_folder);
  } catch (const StoppingError&) {
    stopping = true;  // the application stops: nothing is started again
  } catch (const std::exception&) {
    // Not started (no program, or none can start now): the work starts its own engine.
  }
  // The one it replaces is ended only now, outside the lock: that takes a
  // moment, which the new one spends loading its modules.
  std::unique_ptr<WaitingChild> unused;  // declared before the lock: ended after it is let go
  const std::lock_guard lock(waiting.mutex);
  waiting.starting = false;
  waiting.changed.notify_all();
  if (waiting.closed || waiting.discarded != discarded) {
    unused = std::move(child);
  } else if (child) {
    unused = std::exchange(waiting.child, std::move(child));
    waiting.options = options;
    waiting.proven = false;
    waiting.retry_at.reset();
  } else {
    // The one it was to replace goes too: left, the timer would try again at once.
    unused = std::move(waiting.child);
    if (stopping) {
      waiting.kept.reset();
    } else if (waiting.kept) {
      waiting.note_failure();
    }
  }
}

// The timer's thread, until the owner closes: ends the engine whose time is
// up and starts one in its place, and tries again a start that failed. It
// starts and ends engines with the lock let go.
void keep_fresh(WaitingEngines::Waiting& waiting) {
  std::unique_lock lock(waiting.mutex);
  const auto outside_lock = [&](auto&& work) {
    lock.unlock();
    work();
    lock.lock();
  };
  while (!waiting.closed) {
    const auto now = Clock::now();
    if (waiting.starting) {
      waiting.changed.wait(lock);
      continue;
    }
    if (!waiting.child) {
      if (!waiting.kept || !waiting.retry_at) {
        waiting.changed.wait(lock);
      } else if (now < *waiting.retry_at) {
        waiting.changed.wait_until(lock, *waiting.retry_at);
      } else {
        outside_lock([&, options = *waiting.kept] { start_engine(waiting, options, StartedBy::timer); });
      }
      continue;
    }
    // An engine is looked at once it has waited a first while, and again when its time is up.
    const bool other_options = waiting.kept && *waiting.kept != waiting.options;
    const auto due = waiting.child->started_at() +
                     (waiting.proven ? waiting.fresh_for : std::min(first_retry(waiting.fresh_for), waiting.fresh_for));
    if (now < due && !other_options) {
      waiting.changed.wait_until(lock, due);
    } else if (!waiting.child->is_waiting()) {
      // Died while it waited: one that dies at once is not started again at once.
      if (waiting.kept) waiting.note_failure();
      outside_lock([dead = std::move(waiting.child)]() mutable { dead.reset(); });
    } else if (!waiting.proven) {
      waiting.proven = true;  // its time, or its replacement, is looked at next
      waiting.retries.succeeded();
    } else if (waiting.kept) {
      outside_lock([&, options = *waiting.kept] { start_engine(waiting, options, StartedBy::timer); });
    } else {
      outside_lock([unused = std::move(waiting.child)]() mutable { unused.reset(); });
    }
  }
}

}  // namespace

WaitingEngines::WaitingEngines(ChildProcesses& children, std::filesystem::path program,
                               std::chrono::milliseconds fresh_for, std::filesystem::path working_folder)
    : waiting_(std::make_shared<Waiting>(children, std::move(program), fresh_for, std::move(working_folder))),
      timer_([waiting = waiting_] { keep_fresh(*waiting); }) {}

WaitingEngines::~WaitingEngines() {
  {
    const std::lock_guard lock(waiting_->mutex);
    waiting_->closed = true;
    waiting_->changed.notify_all();
  }
  timer_.join();
  std::unique_ptr<WaitingChild> unused;
  std::unique_lock lock(waiting_->mutex);
  // A start under way uses the children's registry: it must end while that is certainly alive.
  waiting_->changed.wait(lock, [&] { return !waiting_->starting; });
  unused = std::move(waiting_->child);
  lock.unlock();
}

std::vector<std::string> WaitingEngines::reads_configuration() {
  // The engine's own options, then its configuration from standard input: it
  // starts, loads its modules and waits there.
  return {"--ignore-config", "--config-locations", "-"};
}

void WaitingEngines::prepare(const std::vector<std::string>& options) {
  start_engine(*waiting_, options, StartedBy::work);
}

void WaitingEngines::prepare_when_known(std::function<std::vector<std::string>()> options) {
  std::thread([weak = std::weak_ptr<Waiting>(waiting_), options = std::move(options)] {
    std::vector<std::string> known;
    try {
      known = options();
    } catch (const std::exception&) {
      return;  // unknown options: the work starts its own engine
    }
    // The owner may be gone by now: then `waiting` is closed and nothing starts.
    if (const auto waiting = weak.lock()) start_engine(*waiting, known, StartedBy::work);
  }).detach();
}

std::unique_ptr<WaitingChild> WaitingEngines::take(const std::vector<std::string>& options) {
  std::unique_ptr<WaitingChild> child;
  bool same_options = false;
  {
    const std::lock_guard lock(waiting_->mutex);
    child = std::move(waiting_->child);
    same_options = waiting_->options == options;
    waiting_->kept.reset();
    waiting_->changed.notify_all();
    if (same_options && is_fresh(child, waiting_->fresh_for)) {
      waiting_->retries.succeeded();
      return child;
    }
  }
  return nullptr;  // `child`, if any, is ended here, outside the lock
}

bool WaitingEngines::is_waiting(const std::vector<std::string>& options) const {
  const std::lock_guard lock(waiting_->mutex);
  return waiting_->child != nullptr && waiting_->options == options;
}

void WaitingEngines::discard_waiting() {
  std::unique_ptr<WaitingChild> unused;
  const std::lock_guard lock(waiting_->mutex);
  ++waiting_->discarded;
  waiting_->kept.reset();
  waiting_->changed.notify_all();
  unused = std::move(waiting_->child);
}

void WaitingEngines::keep_with(const std::vector<std::string>& options) {
  const std::lock_guard lock(waiting_->mutex);
  if (!waiting_->kept || waiting_->fresh_for.count() <= 0) return;
  waiting_->kept = options;
  // The timer sees other options than the waiting one's and replaces it.
  waiting_->changed.notify_all();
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
