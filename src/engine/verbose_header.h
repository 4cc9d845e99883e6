#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// What the engine's verbose header says about itself: the "[debug] " lines
// that `yt-dlp -v` writes to standard error before anything else, e.g.
//   [debug] yt-dlp version stable@2026.08.19 from yt-dlp/yt-dlp [594bd50c2] (zip)
//   [debug] Optional libraries: certifi-2026.05.20, requests-2.34.2, yt_dlp_ejs-0.3.1
// Fed one line at a time; other lines are ignored.
class VerboseHeader {
 public:
  void take_line(std::string_view line);

  // The version its version line names ("2026.08.19"; a nightly's
  // "2026.08.19.232744"); as written, unchecked; empty before that line.
  const std::string& version() const { return version_; }
  // Whether the optional libraries include the YouTube challenge solver
  // scripts ("yt_dlp_ejs"); nothing before that line.
  std::optional<bool> bundles_solver() const { return bundles_solver_; }
  // The last line the probe needs has been read.
  bool complete() const { return bundles_solver_.has_value(); }

 private:
  std::string version_;
  std::optional<bool> bundles_solver_;
};

}  // namespace quorvane
