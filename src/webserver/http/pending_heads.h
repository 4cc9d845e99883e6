#pragma once
#include <poll.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "webserver/http/arrived_connection.h"

namespace quorvane::http {

// Accepted connections whose request head is still arriving, read without
// waiting by the accepting thread: a client that sends its head slowly holds
// a descriptor and a buffer here, never a serving thread, so it cannot keep a
// complete request from being served. A head must be in within `head_time` of
// its connection's acceptance; a connection that misses that, ends or fails
// before its head is closed unanswered. A head that arrives whole, or grows
// past the size limit, makes its connection arrived, to be taken in order.
//
// At most `capacity` connections are held, arrived ones included. A new one
// past that closes the one that has waited longest for its head: under a
// flood of slow heads the newest connection, which may well be a complete
// request, still gets its turn at once.
//
// Owned and used by one thread, the accepting one.
class PendingHeads {
 public:
  using Clock = std::chrono::steady_clock;

  PendingHeads(std::size_t capacity, std::chrono::milliseconds head_time);
  ~PendingHeads();  // closes every connection still held
  PendingHeads(const PendingHeads&) = delete;
  PendingHeads& operator=(const PendingHeads&) = delete;

  // True when one more connection can be held, in place of an older one if need be.
  bool can_take() const;
  // Takes `fd`, accepted at `now`, and reads what has arrived on it.
  // Only when can_take().
  void take(int fd, Clock::time_point now);

  // Appends a POLLIN waiter for each connection whose head is arriving.
  void add_waiters(std::vector<pollfd>& waiters) const;
  // Reads from the connections `waiters` reports ready. `waiters` holds, in
  // order, exactly what add_waiters appended, with nothing taken or expired since.
  void read_ready(std::span<const pollfd> waiters);
  // Closes every connection whose head is not in by `now`.
  void expire(Clock::time_point now);
  // When the next head falls due; nothing while no head is arriving.
  std::optional<Clock::time_point> next_deadline() const;

  // The earliest arrived connection, now the caller's; nothing when none is.
  std::optional<ArrivedConnection> take_arrived();
  bool has_arrived() const { return !arrived_.empty(); }

  // Connections held: arriving and arrived.
  std::size_t size() const { return arriving_.size() + arrived_.size(); }

 private:
  struct Arriving {
    ArrivedConnection connection;
    Clock::time_point deadline;
    bool done = false;  // arrived or closed; removed at the next sweep
  };

  // Reads what is waiting on `pending`; false once it is done.
  bool read_available(Arriving& pending);
  void sweep();  // drops entries marked done

  std::size_t capacity_;
  std::chrono::milliseconds head_time_;
  std::deque<Arriving> arriving_;  // in order of acceptance, so of deadline
  std::deque<ArrivedConnection> arrived_;
  std::array<char, 16384> chunk_;  // one read's worth, reused
};

}  // namespace quorvane::http
