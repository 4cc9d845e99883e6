#pragma once

namespace quorvane {

// Descriptors that are close-on-exec from birth where the system allows, so
// that a child started by another thread at the same moment cannot inherit
// them (a leaked listening socket would keep the port busy after we quit).
// Each returns -1 with errno set on failure.

// A pipe; both ends close-on-exec, optionally non-blocking.
int open_pipe(int fds[2], bool nonblocking);
// A connected pair of local stream sockets, both close-on-exec and blocking;
// sends on them never raise SIGPIPE.
int open_socket_pair(int fds[2]);
// A TCP/IPv4 stream socket, non-blocking, neither bound nor listening.
int open_tcp_socket();
// The next waiting connection as a blocking descriptor.
int accept_connection(int listen_fd);
// Sends `first` then `second` in one call without waiting, never raising
// SIGPIPE; returns the bytes sent (possibly fewer) or -1 with errno set
// (EAGAIN when the socket's buffer is full).
long send_two_no_signal(int fd, const char* first, unsigned long first_size, const char* second,
                        unsigned long second_size);

// Raises this process's soft limit on open descriptors to its hard limit
// (macOS starts programs at 256) and returns the limit now in force.
unsigned long raise_open_file_limit();

}  // namespace quorvane
