#pragma once
#include <chrono>
#include <functional>
#include <thread>

namespace quorvane::testing {

// Whether `condition` holds, or comes to within `limit`, looked at every few
// milliseconds: how a test waits for a state however busy the machine is. The
// limit only bounds a failing test, so it is generous.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace quorvane::testing
