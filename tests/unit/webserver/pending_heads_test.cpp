#include "webserver/http/pending_heads.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "webserver/http/request_head.h"

namespace quorvane::http {
namespace {

using namespace std::chrono_literals;
using Clock = PendingHeads::Clock;

// A connection as a socket pair: PendingHeads gets one end, the test keeps the client's.
struct Client {
  int ours = -1, theirs = -1;
  Client() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw std::runtime_error("socketpair");
    ours = ends[0];
    theirs = ends[1];
    int size = 1 << 20;
    ::setsockopt(ours, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  }
  ~Client() { ::close(ours); }
  void send(const std::string& bytes) const {
    if (::send(ours, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("short send");
    }
  }
  // True once the other end was closed (it never writes).
  bool closed() const {
    char byte;
    return ::recv(ours, &byte, 1, MSG_DONTWAIT) == 0;
  }
};

// Polls what `heads` waits on, as the accepting thread does, and reads what is ready.
void poll_and_read(PendingHeads& heads) {
  std::vector<pollfd> waiters;
  heads.add_waiters(waiters);
  ASSERT_GE(::poll(waiters.data(), waiters.size(), 1000), 0);
  heads.read_ready(waiters);
}

TEST(PendingHeads, AConnectionArrivesOnceItsHeadIsWhole) {
  const std::string head = "POST /api/inspect HTTP/1.0\r\nContent-Length: 2\r\n\r\n";
  const std::string oversized(MAX_HEAD_BYTES + 100, 'a');
  const struct {
    std::string name;
    std::vector<std::string> pieces;  // sent one after another, read in between
    std::string received;             // what arrives with the connection
  } cases[] = {
      {"whole at once, with its body", {head + "{}"}, head + "{}"},
      {"in pieces", {"POST /api/inspect HTTP/1.0\r\nCon", "tent-Length: 2\r\n\r", "\n{}"}, head + "{}"},
      {"blank line split after the first line feed", {"GET / HTTP/1.0\r\n\r", "\n"}, "GET / HTTP/1.0\r\n\r\n"},
      // Past the limit it is handed on to be refused; one byte over is enough to tell.
      {"oversized", {oversized}, oversized.substr(0, MAX_HEAD_BYTES + 1)},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    PendingHeads heads(4, 10s);
    Client client;
    client.send(test.pieces.front());
    heads.take(client.theirs, Clock::now());
    for (std::size_t i = 1; i < test.pieces.size(); ++i) {
      ASSERT_FALSE(heads.has_arrived());
      client.send(test.pieces[i]);
      poll_and_read(heads);
    }
    auto arrived = heads.take_arrived();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(arrived->fd, client.theirs);
    EXPECT_EQ(arrived->received, test.received);
    EXPECT_EQ(heads.size(), 0u);
    EXPECT_FALSE(client.closed());
    ::close(arrived->fd);
  }
}

TEST(PendingHeads, ClientsThatEndOrMissTheirTimeAreClosedUnanswered) {
  PendingHeads heads(8, 10s);
  const auto start = Clock::now();
  Client ended, silent, early, late;
  ended.send("GET / HT");
  heads.take(ended.theirs, start);
  heads.take(silent.theirs, start);
  early.send("GET / HTTP/1.0\r\n");
  heads.take(early.theirs, start + 1s);
  heads.take(late.theirs, start + 5s);
  EXPECT_EQ(heads.next_deadline(), start + 10s);

  ::shutdown(ended.ours, SHUT_WR);
  poll_and_read(heads);
  EXPECT_TRUE(ended.closed());
  EXPECT_EQ(heads.size(), 3u);

  // The head's time counts from acceptance, however recently bytes came.
  early.send("Host: x\r\n");
  poll_and_read(heads);
  heads.expire(start + 11s);
  EXPECT_TRUE(silent.closed());
  EXPECT_TRUE(early.closed());
  EXPECT_FALSE(late.closed());
  EXPECT_EQ(heads.next_deadline(), start + 15s);
  heads.expire(start + 15s);
  EXPECT_TRUE(late.closed());
  EXPECT_EQ(heads.size(), 0u);
  EXPECT_EQ(heads.next_deadline(), std::nullopt);
  EXPECT_FALSE(heads.has_arrived());
}

TEST(PendingHeads, PastCapacityTheLongestWaitingHeadMakesRoom) {
  PendingHeads heads(3, 10s);
  const auto start = Clock::now();
  std::vector<std::unique_ptr<Client>> slow;
  for (int i = 0; i < 3; ++i) {
    slow.push_back(std::make_unique<Client>());
    slow.back()->send("GET / HTTP/1.0\r\nHost: lo");
    ASSERT_TRUE(heads.can_take());
    heads.take(slow.back()->theirs, start + std::chrono::seconds(i));
  }
  // A whole request still gets in, in place of the oldest slow one.
  Client whole;
  whole.send("GET / HTTP/1.0\r\n\r\n");
  ASSERT_TRUE(heads.can_take());
  heads.take(whole.theirs, start + 3s);
  EXPECT_TRUE(slow[0]->closed());
  EXPECT_FALSE(slow[1]->closed());
  EXPECT_EQ(heads.size(), 3u);
  EXPECT_EQ(heads.next_deadline(), start + 11s);

  // Arrived connections are never displaced: once all held ones have
  // arrived, no more are taken until one is taken out.
  slow[1]->send("calhost\r\n\r\n");
  slow[2]->send("calhost\r\n\r\n");
  poll_and_read(heads);
  EXPECT_EQ(heads.size(), 3u);
  EXPECT_FALSE(heads.can_take());
  EXPECT_EQ(heads.next_deadline(), std::nullopt);
  std::vector<int> order;
  while (auto arrived = heads.take_arrived()) {
    order.push_back(arrived->fd);
    ::close(arrived->fd);
  }
  // In the order their heads came in.
  EXPECT_EQ(order, (std::vector<int>{whole.theirs, slow[1]->theirs, slow[2]->theirs}));
  EXPECT_TRUE(heads.can_take());
}

TEST(PendingHeads, ClosesWhatItStillHoldsWhenDestroyed) {
  Client arriving, arrived;
  {
    PendingHeads heads(4, 10s);
    arriving.send("GET");
    heads.take(arriving.theirs, Clock::now());
    arrived.send("GET / HTTP/1.0\r\n\r\n");
    heads.take(arrived.theirs, Clock::now());
  }
  EXPECT_TRUE(arriving.closed());
  EXPECT_TRUE(arrived.closed());
}

}  // namespace
}  // namespace quorvane::http
