#include "webserver/http/connection_threads.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace quorvane::http {
namespace {

using namespace std::chrono_literals;

// Connections stand in as socket pairs: the pool gets one end, the test keeps
// the other. Serving records the thread and waits while the gate is shut.
struct Served {
  std::mutex mutex;
  std::condition_variable changed;
  bool gate_open = true;
  int arrived = 0;  // connections a thread has begun to serve
  int served = 0;
  std::set<std::thread::id> threads;

  ConnectionThreads::Serve serve() {
    return [this](ArrivedConnection connection) {
      std::unique_lock lock(mutex);
      ++arrived;
      changed.notify_all();
      changed.wait(lock, [&] { return gate_open; });
      threads.insert(std::this_thread::get_id());
      ++served;
      ::close(connection.fd);
      changed.notify_all();
    };
  }
  void open_gate() {
    std::lock_guard lock(mutex);
    gate_open = true;
    changed.notify_all();
  }
  bool wait_for_arrived(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return arrived >= count; });
  }
  bool wait_for_served(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return served >= count; });
  }
};

struct Pair {
  int ours = -1, theirs = -1;
  Pair() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw std::runtime_error("socketpair");
    ours = ends[0];
    theirs = ends[1];
  }
  ~Pair() { ::close(ours); }
  // True once the pool's end was closed.
  bool closed_by_pool() const {
    char byte;
    return ::recv(ours, &byte, 1, 0) == 0;
  }
};

bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 1000 && !condition(); ++i) std::this_thread::sleep_for(10ms);
  return condition();
}

TEST(ConnectionThreads, OneConnectionAfterAnotherReusesOneThread) {
  Served served;
  ConnectionThreads threads(served.serve(), 8);
  for (int i = 1; i <= 20; ++i) {
    Pair connection;
    ASSERT_TRUE(threads.submit({connection.theirs}));
    ASSERT_TRUE(served.wait_for_served(i));
    // Served and closed before the next one comes: an idle thread must be waiting by then.
    ASSERT_TRUE(eventually([&] { return threads.idle_count() == 1; }));
    ASSERT_EQ(threads.thread_count(), 1u);
  }
  EXPECT_EQ(served.threads.size(), 1u);
}

TEST(ConnectionThreads, GrowsOnDemandUpToTheCapAndServesTheRestInTurn) {
  Served served;
  served.gate_open = false;
  ConnectionThreads threads(served.serve(), 3);
  std::vector<std::unique_ptr<Pair>> connections;
  for (int i = 0; i < 5; ++i) {
    connections.push_back(std::make_unique<Pair>());
    ASSERT_TRUE(threads.submit({connections.back()->theirs}));
  }
  EXPECT_EQ(threads.thread_count(), 3u);
  ASSERT_TRUE(served.wait_for_arrived(3));
  served.open_gate();
  ASSERT_TRUE(served.wait_for_served(5));
  for (const auto& connection : connections) EXPECT_TRUE(connection->closed_by_pool());
  EXPECT_EQ(served.threads.size(), 3u);
  EXPECT_EQ(threads.thread_count(), 3u);  // kept for the next burst
}

TEST(ConnectionThreads, IdleThreadsEndAfterTheIdleLimit) {
  Served served;
  ConnectionThreads threads(served.serve(), 4, 50ms);
  Pair connection;
  ASSERT_TRUE(threads.submit({connection.theirs}));
  ASSERT_TRUE(served.wait_for_served(1));
  EXPECT_TRUE(eventually([&] { return threads.thread_count() == 0; }));
  // A later connection starts a thread again.
  Pair later;
  ASSERT_TRUE(threads.submit({later.theirs}));
  EXPECT_TRUE(served.wait_for_served(2));
}

TEST(ConnectionThreads, StopClosesWaitingConnectionsAndRefusesNewOnes) {
  Served served;
  served.gate_open = false;
  ConnectionThreads threads(served.serve(), 1);
  Pair busy, waiting;
  ASSERT_TRUE(threads.submit({busy.theirs}));
  ASSERT_TRUE(served.wait_for_arrived(1));
  ASSERT_TRUE(threads.submit({waiting.theirs}));
  threads.stop();
  EXPECT_TRUE(waiting.closed_by_pool());
  Pair late;
  EXPECT_FALSE(threads.submit({late.theirs}));
  ::close(late.theirs);  // still the caller's
  served.open_gate();
  ASSERT_TRUE(served.wait_for_served(1));
  EXPECT_TRUE(busy.closed_by_pool());
  EXPECT_TRUE(eventually([&] { return threads.thread_count() == 0; }));
}

}  // namespace
}  // namespace quorvane::http
