#include "engine/verbose_header.h"

namespace quorvane {
namespace {

constexpr std::string_view DEBUG_PREFIX = "[debug] ";
constexpr std::string_view LIBRARIES_PREFIX = "Optional libraries: ";
constexpr std::string_view SOLVER_LIBRARY = "yt_dlp_ejs";

// The next word of `text` (up to a space), taken off its front.
std::string_view next_word(std::string_view& text) {
  const std::size_t end = text.find(' ');
  const std::string_view word = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return word;
}

// The version in what follows "<program> version ": "stable@2026.08.19 from
// ...", an older engine's bare "2023.03.04 [392389b7d]", or a build of a
// different origin, "origin@tag build 2026.08.19.1".
std::string version_in(std::string_view rest) {
  std::string_view label = next_word(rest);
  while (!rest.empty()) {
    if (next_word(rest) == "build") return std::string(next_word(rest));
  }
  if (const std::size_t at = label.rfind('@'); at != std::string_view::npos) label.remove_prefix(at + 1);
  return std::string(label);
}

// Whether the ", "-separated "name-version" list names the solver.
bool lists_solver(std::string_view libraries) {
  while (!libraries.empty()) {
    const std::size_t end = libraries.find(", ");
    const std::string_view library = libraries.substr(0, end);
    if (library == SOLVER_LIBRARY ||
        (library.starts_with(SOLVER_LIBRARY) && library[SOLVER_LIBRARY.size()] == '-')) {
      return true;
    }
    libraries.remove_prefix(end == std::string_view::npos ? libraries.size() : end + 2);
  }
  return false;
}

}  // namespace

void VerboseHeader::take_line(std::string_view line) {
  if (!line.starts_with(DEBUG_PREFIX)) return;
  line.remove_prefix(DEBUG_PREFIX.size());
  if (line.starts_with(LIBRARIES_PREFIX)) {
    bundles_solver_ = lists_solver(line.substr(LIBRARIES_PREFIX.size()));
    return;
  }
  if (!version_.empty()) return;
  // "<program> version <label> ...": the program's name may differ in a fork.
  std::string_view rest = line;
  next_word(rest);
  if (next_word(rest) == "version" && !rest.empty()) version_ = version_in(rest);
}

}  // namespace quorvane
