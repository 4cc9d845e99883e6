/*
 * Creates pipes and sockets that child processes don't inherit, sends on sockets without SIGPIPE,
 * and raises the open-file limit. Linux sets the flags in the creating call itself; elsewhere
 * set_flags adds them right afterwards. SIGPIPE is suppressed per send where MSG_NOSIGNAL exists,
 * otherwise by an option set on the socket when it is made or accepted.
 */
#include "common/descriptors.h"

#include <limits.h>
#include <sys/resource.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace quorvane {
namespace {

#ifndef __linux__
void set_flags(int fd, bool nonblocking) {
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, nonblocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}
#endif

}  // namespace

int open_pipe(int fds[2], bool nonblocking) {
#ifdef __linux__
  return ::pipe2(fds, O_CLOEXEC | (nonblocking ? O_NONBLOCK : 0));
#else
  if (::pipe(fds) != 0) return -1;
  set_flags(fds[0], nonblocking);
  set_flags(fds[1], nonblocking);
  return 0;
#endif
}

int open_socket_pair(int fds[2]) {
#ifdef __linux__
  return ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
#else
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return -1;
  const int on = 1;
  for (int i = 0; i < 2; ++i) {
    set_flags(fds[i], false);
    ::setsockopt(fds[i], SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
  }
  return 0;
#endif
}

int open_tcp_socket() {
#ifdef __linux__
  return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
#else
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd >= 0) set_flags(fd, true);
  return fd;
#endif
}

int accept_connection(int listen_fd) {
#ifdef __linux__
  // On Linux an accepted socket doesn't inherit the listener's O_NONBLOCK, so leaving out
  // SOCK_NONBLOCK is enough to make it blocking.
  return ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
#else
  const int fd = ::accept(listen_fd, nullptr, nullptr);
  if (fd >= 0) {
    set_flags(fd, false);  // BSD sockets inherit the listener's O_NONBLOCK
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
  }
  return fd;
#endif
}

long send_two_no_signal(int fd, const char* first, unsigned long first_size, const char* second,
                        unsigned long second_size) {
  // iovec has no const form; sendmsg only reads these buffers. An empty second part may be null
  // with size 0, as give_input passes it.
  iovec parts[2] = {{const_cast<char*>(first), first_size}, {const_cast<char*>(second), second_size}};
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = 2;
#ifdef MSG_NOSIGNAL
  // MSG_DONTWAIT affects this call only, so even a blocking socket gives EAGAIN when full. The
  // count spans both parts: 30 sent of 10 + 90 means all of first and 20 bytes of second.
  return ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
#else
  return ::sendmsg(fd, &message, MSG_DONTWAIT);  // the socket carries SO_NOSIGPIPE
#endif
}

unsigned long raise_open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 256;
  rlim_t wanted = limit.rlim_max;
#ifdef OPEN_MAX
  // macOS refuses more than OPEN_MAX however high the hard limit reads.
  if (wanted == RLIM_INFINITY || wanted > OPEN_MAX) wanted = OPEN_MAX;
#endif
  if (wanted != RLIM_INFINITY && wanted > limit.rlim_cur) {
    rlimit raised = limit;
    raised.rlim_cur = wanted;
    // limit changes only on success, so a refused raise still returns the soft limit really in
    // force.
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  // An unlimited soft limit is reported as 1048576, a finite number callers can calculate with.
  return limit.rlim_cur == RLIM_INFINITY ? 1UL << 20 : static_cast<unsigned long>(limit.rlim_cur);
}

}  // namespace quorvane
