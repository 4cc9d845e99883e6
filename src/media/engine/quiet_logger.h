#pragma once
#include <string_view>

namespace quorvane {

// The log sink every engine run is given: it receives each line the engine
// logs and drops it, so nothing reaches the console.
class QuietLogger {
 public:
  void debug(std::string_view /*message*/) {}
  void warning(std::string_view /*message*/) {}
  void error(std::string_view /*message*/) {}
};

}  // namespace quorvane
