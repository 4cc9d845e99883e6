#include "common/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

namespace quorvane {

FileLock::FileLock(const std::filesystem::path& path, std::chrono::steady_clock::time_point deadline)
    // Non-blocking: whatever stands at `path` (a FIFO) must not hold up the open itself.
    : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644)) {
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
  // flock has no time limit of its own, so ask without waiting and sleep in
  // between: a holder that never lets go costs this save, never the thread.
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    const int error = errno;
    if (error == EINTR) continue;
    const auto now = std::chrono::steady_clock::now();
    if (error != EWOULDBLOCK || now >= deadline) {
      ::close(fd_);
      if (error == EWOULDBLOCK) {
        throw std::system_error(std::make_error_code(std::errc::timed_out),
                                "another process keeps " + path.string() + " locked");
      }
      throw std::system_error(error, std::generic_category(), "cannot lock " + path.string());
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

FileLock::~FileLock() { ::close(fd_); }

}  // namespace quorvane
