#include "webserver/http/connection_threads.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace quorvane::http {

// Most threads serve a request of a few kilobytes: a small stack keeps the
// memory of a burst small.
#ifdef QUORVANE_SANITIZED
constexpr std::size_t CONNECTION_STACK_BYTES = 4 << 20;
#else
constexpr std::size_t CONNECTION_STACK_BYTES = 256 << 10;
#endif

struct ConnectionThreads::State {
  Serve serve;
  std::size_t max_threads;
  std::chrono::milliseconds idle_limit;

  mutable std::mutex mutex;
  std::condition_variable work_arrived;
  std::deque<ArrivedConnection> waiting;  // not yet taken by a thread
  std::size_t threads = 0;
  std::size_t idle = 0;
  bool stopping = false;
};

namespace {

void run_thread(const std::shared_ptr<ConnectionThreads::State>& state);

void* thread_main(void* argument) {
  const std::unique_ptr<std::shared_ptr<ConnectionThreads::State>> state(
      static_cast<std::shared_ptr<ConnectionThreads::State>*>(argument));
  // Signals are for the launcher's thread, not for connections.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  run_thread(*state);
  return nullptr;
}

void run_thread(const std::shared_ptr<ConnectionThreads::State>& state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    while (state->waiting.empty() && !state->stopping) {
      ++state->idle;
      const bool timed_out = !state->work_arrived.wait_for(
          lock, state->idle_limit, [&] { return !state->waiting.empty() || state->stopping; });
      --state->idle;
      if (timed_out) break;
    }
    if (state->waiting.empty()) {
      --state->threads;
      return;
    }
    ArrivedConnection connection = std::move(state->waiting.front());
    state->waiting.pop_front();
    lock.unlock();
    state->serve(std::move(connection));
    lock.lock();
  }
}

bool start_thread(const std::shared_ptr<ConnectionThreads::State>& state) {
  auto* argument = new std::shared_ptr<ConnectionThreads::State>(state);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, CONNECTION_STACK_BYTES);
  pthread_t thread;
  const int failed = pthread_create(&thread, &attributes, thread_main, argument);
  pthread_attr_destroy(&attributes);
  if (failed) delete argument;
  return failed == 0;
}

}  // namespace

ConnectionThreads::ConnectionThreads(Serve serve, std::size_t max_threads,
                                     std::chrono::milliseconds idle_limit)
    : state_(std::make_shared<State>()) {
  state_->serve = std::move(serve);
  state_->max_threads = std::max<std::size_t>(max_threads, 1);
  state_->idle_limit = idle_limit;
}

ConnectionThreads::~ConnectionThreads() { stop(); }

bool ConnectionThreads::submit(ArrivedConnection&& connection) {
  std::unique_lock lock(state_->mutex);
  if (state_->stopping) return false;
  state_->waiting.push_back(std::move(connection));
  // Each waiting connection needs an idle thread of its own, or a new one.
  if (state_->idle >= state_->waiting.size()) {
    lock.unlock();
    state_->work_arrived.notify_one();
    return true;
  }
  if (state_->threads < state_->max_threads) {
    ++state_->threads;
    if (start_thread(state_)) return true;
    --state_->threads;
  }
  // No thread for it now. Busy threads take it when they finish, unless
  // there are none: then it is not ours to keep.
  if (state_->threads > 0) return true;
  connection = std::move(state_->waiting.back());
  state_->waiting.pop_back();
  return false;
}

void ConnectionThreads::stop() noexcept {
  std::deque<ArrivedConnection> dropped;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    dropped.swap(state_->waiting);
  }
  state_->work_arrived.notify_all();
  for (const ArrivedConnection& connection : dropped) ::close(connection.fd);
}

std::size_t ConnectionThreads::thread_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->threads;
}

std::size_t ConnectionThreads::idle_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->idle;
}

}  // namespace quorvane::http
