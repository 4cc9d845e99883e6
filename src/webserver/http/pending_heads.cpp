/*
 * Holds accepted sockets while their request heads trickle in, without blocking on any of them. A
 * descriptor enters through take, sits in arriving_ while its head is incomplete, then moves to
 * arrived_ and leaves through take_arrived, or is closed on expiry, failure or displacement. The
 * caller polls the descriptors from add_waiters and hands the same list to read_ready before
 * calling take or expire, because entries are matched by position.
 */
#include "webserver/http/pending_heads.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "webserver/http/request_head.h"

namespace quorvane::http {

PendingHeads::PendingHeads(std::size_t capacity, std::chrono::milliseconds head_time)
    : capacity_(std::max<std::size_t>(capacity, 1)), head_time_(head_time) {}

PendingHeads::~PendingHeads() {
  for (const Arriving& pending : arriving_) {
    if (!pending.done) ::close(pending.connection.fd);
  }
  for (const ArrivedConnection& connection : arrived_) ::close(connection.fd);
}

bool PendingHeads::can_take() const { return size() < capacity_ || !arriving_.empty(); }

void PendingHeads::take(int fd, Clock::time_point now) {
  if (size() >= capacity_ && !arriving_.empty()) {
    // The longest waiting goes. Entries already done were dropped by the last
    // sweep, so the front is a connection still open.
    ::close(arriving_.front().connection.fd);
    arriving_.pop_front();
  }
  Arriving pending{{fd, {}}, now + head_time_};
  // A head that is already complete puts the connection straight into arrived_, so it never
  // becomes an arriving_ entry and has no deadline to miss.
  if (read_available(pending)) arriving_.push_back(std::move(pending));
}

void PendingHeads::add_waiters(std::vector<pollfd>& waiters) const {
  for (const Arriving& pending : arriving_) waiters.push_back({pending.connection.fd, POLLIN, 0});
}

void PendingHeads::read_ready(std::span<const pollfd> waiters) {
  const std::size_t count = std::min(waiters.size(), arriving_.size());
  bool any_done = false;
  for (std::size_t i = 0; i < count; ++i) {
    if (waiters[i].revents != 0 && !read_available(arriving_[i])) {
      // Marked, not erased, so index i keeps matching waiters[i] for the rest of the pass.
      arriving_[i].done = true;
      any_done = true;
    }
  }
  if (any_done) sweep();
}

void PendingHeads::expire(Clock::time_point now) {
  // With one head_time_ for all, deadlines follow acceptance order: given 10 s, entries accepted
  // at 0 s and 3 s, and now at 10 s, the first is closed and the loop stops at the second, due at
  // 13 s.
  while (!arriving_.empty() && arriving_.front().deadline <= now) {
    ::close(arriving_.front().connection.fd);
    arriving_.pop_front();
  }
}

std::optional<PendingHeads::Clock::time_point> PendingHeads::next_deadline() const {
  if (arriving_.empty()) return std::nullopt;
  return arriving_.front().deadline;
}

std::optional<ArrivedConnection> PendingHeads::take_arrived() {
  if (arrived_.empty()) return std::nullopt;
  ArrivedConnection connection = std::move(arrived_.front());
  arrived_.pop_front();
  return connection;
}

bool PendingHeads::read_available(Arriving& pending) {
  std::string& buffer = pending.connection.received;
  for (;;) {
    // Never more than the head limit and one byte: enough to tell an oversized head.
    const std::size_t room = std::min(chunk_.size(), MAX_HEAD_BYTES + 1 - buffer.size());
    // At 65536 buffered bytes room is still 1, so recv is never asked for zero bytes and a result
    // of 0 means the client ended its stream.
    const ssize_t n = ::recv(pending.connection.fd, chunk_.data(), room, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) {  // ended or failed before its head: nothing to answer
      ::close(pending.connection.fd);
      return false;
    }
    const std::size_t scanned = buffer.size();
    buffer.append(chunk_.data(), static_cast<std::size_t>(n));
    if (scan_head(buffer, scanned).state != HeadScan::State::Incomplete) {
      arrived_.push_back(std::move(pending.connection));
      return false;
    }
  }
}

void PendingHeads::sweep() {
  std::erase_if(arriving_, [](const Arriving& pending) { return pending.done; });
}

}  // namespace quorvane::http
