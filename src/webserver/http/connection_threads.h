#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "webserver/http/arrived_connection.h"

namespace quorvane::http {

// The threads that serve connections, one connection per thread at a time.
// A thread is started only when no idle one can take a connection, up to
// `max_threads`; a thread that finishes takes the next waiting connection or
// waits for one, and ends after `idle_limit` without work. Threads own what
// they use, so they may outlive this object.
class ConnectionThreads {
 public:
  using Serve = std::function<void(ArrivedConnection connection)>;

  ConnectionThreads(Serve serve, std::size_t max_threads,
                    std::chrono::milliseconds idle_limit = std::chrono::seconds(60));
  ~ConnectionThreads();
  ConnectionThreads(const ConnectionThreads&) = delete;
  ConnectionThreads& operator=(const ConnectionThreads&) = delete;

  // Gives `connection` to a thread, which serves it and closes it. False when
  // no thread could take it (stopped, or none could be started):
  // `connection` is left as it was, still the caller's.
  bool submit(ArrivedConnection&& connection);

  // Idle threads end now and busy ones after their connection; connections
  // not yet taken are closed. Later submits fail.
  void stop() noexcept;

  // Threads alive now, busy or idle; and of them, those waiting for a connection.
  std::size_t thread_count() const;
  std::size_t idle_count() const;

  struct State;  // shared with the threads

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quorvane::http
