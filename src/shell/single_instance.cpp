#include "shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <system_error>

#include "common/descriptors.h"
#include "common/thread_name.h"

namespace quorvane {
namespace {

using Clock = std::chrono::steady_clock;

// Hand-overs kept while the window is not there to take them.
constexpr std::size_t MAX_WAITING = 16;

#ifdef MSG_NOSIGNAL
constexpr int SEND_FLAGS = MSG_NOSIGNAL;
#else
constexpr int SEND_FLAGS = 0;  // SO_NOSIGPIPE is set on the socket instead
#endif

// A local stream socket, close-on-exec from birth where the system allows
// (an engine child must not keep it), non-blocking, never raising SIGPIPE.
int open_local_socket() {
#ifdef __linux__
  return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
#else
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return fd;
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
  return fd;
#endif
}

sockaddr_un address_of(const std::filesystem::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  return address;
}

// Only this user's own starts may hand anything over.
bool same_user(int fd) {
#ifdef SO_PEERCRED
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
#else
  uid_t uid = 0;
  gid_t gid = 0;
  return ::getpeereid(fd, &uid, &gid) == 0 && uid == ::geteuid();
#endif
}

enum class Ready { Yes, Woken, TimedOut };

// Waits until `fd` is ready for `events`, `wake` (when not -1) is readable,
// or `deadline` passes.
Ready ready(int fd, short events, Clock::time_point deadline, int wake = -1) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Ready::TimedOut;
    pollfd watched[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    const int count = ::poll(watched, wake >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 60'000)));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return Ready::TimedOut;
    if (wake >= 0 && watched[1].revents != 0) return Ready::Woken;
    if (count > 0) return Ready::Yes;
  }
}

// Reads up to and including the first line feed, at most `most` bytes;
// nothing when the other end stops first, sends more, takes too long, or
// `give_up` says so on a wake.
std::optional<std::string> read_line(int fd, std::size_t most, Clock::time_point deadline, int wake = -1,
                                     const std::function<bool()>& give_up = nullptr) {
  std::string text;
  char buffer[4096];
  while (text.empty() || text.back() != '\n') {
    const Ready state = ready(fd, POLLIN, deadline, wake);
    if (state == Ready::Woken && !give_up()) continue;
    if (state != Ready::Yes) return std::nullopt;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got <= 0) return std::nullopt;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > most) return std::nullopt;
    // One line, and nothing after it: the sender waits for the answer.
    if (const auto end = text.find('\n'); end != std::string::npos && end + 1 != text.size()) return std::nullopt;
  }
  return text;
}

bool send_all(int fd, std::string_view text, Clock::time_point deadline) {
  while (!text.empty()) {
    const ssize_t sent = ::send(fd, text.data(), text.size(), SEND_FLAGS);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (ready(fd, POLLOUT, deadline) != Ready::Yes) return false;
      continue;
    }
    if (sent < 0) return false;
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// A socket listening at `socket`, in place of whatever a start that ended left there.
FileDescriptor listen_at(const std::filesystem::path& socket, std::string& trouble) {
  if (::unlink(socket.c_str()) != 0 && errno != ENOENT) {
    trouble = "cannot remove " + socket.string() + ": " + std::strerror(errno);
    return FileDescriptor(-1);
  }
  FileDescriptor listener(open_local_socket());
  const sockaddr_un address = address_of(socket);
  if (listener.get() < 0 || ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), 16) != 0) {
    trouble = "cannot listen at " + socket.string() + ": " + std::strerror(errno);
    return FileDescriptor(-1);
  }
  return listener;
}

enum class Sent { Taken, NotListening, Unanswered, Refused };

// Hands the message to a start listening at `socket`.
Sent hand_to(const std::filesystem::path& socket, const std::string& message, Clock::time_point deadline) {
  FileDescriptor connection(open_local_socket());
  if (connection.get() < 0) return Sent::NotListening;
  const sockaddr_un address = address_of(socket);
  if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // No file, nobody listening, or a full queue: not yet, or no more.
    if (errno != EINPROGRESS) return Sent::NotListening;
    if (ready(connection.get(), POLLOUT, deadline) != Ready::Yes) return Sent::Unanswered;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(connection.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
      return Sent::NotListening;
    }
  }
  if (!send_all(connection.get(), message, deadline)) return Sent::NotListening;
  const auto answer = read_line(connection.get(), 64, deadline);
  // Closed unanswered: it stopped taking hand-overs, and is ending.
  if (!answer) return Clock::now() < deadline ? Sent::NotListening : Sent::Unanswered;
  return *answer == HAND_OVER_TAKEN ? Sent::Taken : Sent::Refused;
}

}  // namespace

FirstInstance::FirstInstance(std::unique_ptr<FileLock> lock, FileDescriptor listener, std::filesystem::path socket,
                             std::chrono::milliseconds message_time)
    : lock_(std::move(lock)), listener_(std::move(listener)), socket_(std::move(socket)), message_time_(message_time) {
  if (listener_.get() < 0) return;
  int fds[2];
  if (open_pipe(fds, true) != 0) throw std::system_error(errno, std::generic_category(), "cannot open a pipe");
  wake_read_ = FileDescriptor(fds[0]);
  wake_write_ = FileDescriptor(fds[1]);
  thread_ = std::thread([this] {
    name_this_thread("quorvane-instance");
    listen();
  });
}

FirstInstance::~FirstInstance() { stop(); }

void FirstInstance::hand_overs_to(std::function<void(HandOver)> handler) {
  {
    const std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }
  wake();
}

void FirstInstance::stop() {
  {
    const std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  if (!thread_.joinable()) return;
  wake();
  thread_.join();
  // Later starts now find nobody listening, and wait for the lock.
  ::unlink(socket_.c_str());
  listener_.close();
}

void FirstInstance::wake() {
  if (wake_write_.get() < 0) return;
  const char byte = 1;
  // A full pipe has woken the thread already.
  while (::write(wake_write_.get(), &byte, 1) < 0 && errno == EINTR) {
  }
}

bool FirstInstance::woken_to_stop() {
  char bytes[64];
  while (::read(wake_read_.get(), bytes, sizeof bytes) > 0) {
  }
  const std::lock_guard lock(mutex_);
  return stopping_;
}

void FirstInstance::listen() {
  for (;;) {
    {
      const std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    pollfd watched[2] = {{listener_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0) continue;  // EINTR; poll fails otherwise only on bad arguments
    if (watched[1].revents != 0 && woken_to_stop()) return;
    if (watched[0].revents != 0) {
      const int connection = accept_connection(listener_.get());
      if (connection >= 0) take(connection);
    }
    // A handler may have come meanwhile.
    deliver();
  }
}

void FirstInstance::take(int connection) {
  const FileDescriptor owned(connection);
  if (!same_user(connection)) return;
  const auto deadline = Clock::now() + message_time_;
  const auto text =
      read_line(connection, MAX_HAND_OVER_BYTES, deadline, wake_read_.get(), [this] { return woken_to_stop(); });
  if (!text) return;
  const auto hand_over = parse_hand_over_message(*text);
  if (!hand_over) {
    send_all(connection, "refused\n", deadline);
    return;
  }
  waiting_.push_back(*hand_over);
  if (waiting_.size() > MAX_WAITING) waiting_.pop_front();
  deliver();
  send_all(connection, HAND_OVER_TAKEN, deadline);
}

void FirstInstance::deliver() {
  std::function<void(HandOver)> handler;
  {
    const std::lock_guard lock(mutex_);
    handler = handler_;
  }
  if (!handler) return;
  while (!waiting_.empty()) {
    HandOver next = std::move(waiting_.front());
    waiting_.pop_front();
    handler(std::move(next));
  }
}

InstanceClaim claim_instance(const InstanceFiles& files, const HandOver& hand_over,
                             std::chrono::milliseconds patience, std::chrono::milliseconds message_time) {
  const auto deadline = Clock::now() + patience;
  const std::string message = hand_over_message(hand_over);
  auto pause = std::chrono::milliseconds(5);
  for (;;) {
    std::unique_ptr<FileLock> lock;
    try {
      lock = std::make_unique<FileLock>(files.lock, Clock::now());
    } catch (const std::system_error& error) {
      if (error.code() != std::errc::timed_out) {
        // Without the lock this start cannot tell: it runs alone, as it would have anyway.
        return {.outcome = InstanceClaim::Outcome::First, .first = nullptr, .trouble = error.what()};
      }
    }
    if (lock) {
      std::string trouble;
      FileDescriptor listener = listen_at(files.socket, trouble);
      auto first = std::make_unique<FirstInstance>(std::move(lock), std::move(listener), files.socket, message_time);
      return {.outcome = InstanceClaim::Outcome::First, .first = std::move(first), .trouble = trouble};
    }
    const Sent sent = hand_to(files.socket, message, deadline);
    if (sent == Sent::Taken) return {.outcome = InstanceClaim::Outcome::HandedOver, .first = nullptr, .trouble = ""};
    if (sent != Sent::NotListening || Clock::now() >= deadline) {
      const std::string trouble = sent == Sent::Refused      ? "the running Quorvane refused the hand-over"
                                  : sent == Sent::Unanswered ? "the running Quorvane did not answer in time"
                                                             : "nothing listens at " + files.socket.string();
      return {.outcome = InstanceClaim::Outcome::NoAnswer, .first = nullptr, .trouble = trouble};
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - Clock::now()));
    pause = std::min(pause * 2, std::chrono::milliseconds(100));
  }
}

}  // namespace quorvane
