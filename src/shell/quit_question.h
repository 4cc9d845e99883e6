#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace quorvane {

class JobTable;

// Downloads that closing the window would stop: those queued, downloading or
// being processed. Any thread (it copies the table under its lock).
std::size_t unfinished_downloads(const JobTable& jobs);

// What the window asks before it closes while downloads are unfinished.
struct QuitQuestion {
  std::string message;  // "2 downloads are still running. Quit and stop them?"
  std::string quit;     // the button that closes and stops them
  std::string keep;     // the button that keeps the window open
};

// Nothing when nothing would be lost (the window closes at once).
std::optional<QuitQuestion> quit_question(std::size_t unfinished);

}  // namespace quorvane
