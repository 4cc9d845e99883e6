#include "engine/verbose_header.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace quorvane {
namespace {

VerboseHeader read(const std::string& text) {
  VerboseHeader header;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) header.take_line(line);
  return header;
}

// Headers as the real engines print them, shortened.
TEST(VerboseHeader, GivesTheVersionAndWhetherTheSolverIsBundled) {
  const struct {
    const char* name;
    std::string text;
    std::string version;
    std::optional<bool> solver;
  } cases[] = {
      {"a current release from source",
       "[debug] Command-line config: ['--ignore-config', '-v']\n"
       "WARNING: Your yt-dlp version (2026.08.19) is older than 90 days!\n"
       "[debug] yt-dlp version stable@2026.08.19 from yt-dlp/yt-dlp [594bd50c2] (zip)\n"
       "[debug] exe versions: ffmpeg 5.1.9-0 (setts), ffprobe 5.1.9-0\n"
       "[debug] Optional libraries: certifi-2026.05.20, requests-2.34.2, sqlite3-3.40.1, urllib3-2.7.0\n",
       "2026.08.19", false},
      {"an official release",
       "[debug] yt-dlp version stable@2026.08.19 from yt-dlp/yt-dlp [594bd50c2] (linux_exe)\n"
       "[debug] Optional libraries: Cryptodome-3.23.0, certifi-2026.05.20, yt_dlp_ejs-0.3.1\n",
       "2026.08.19", true},
      {"the solver without a version",
       "[debug] yt-dlp version nightly@2026.08.19.232744 from yt-dlp/yt-dlp-nightly-builds [0e5dc23] (pip)\n"
       "[debug] Optional libraries: yt_dlp_ejs, websockets-15.0\n",
       "2026.08.19.232744", true},
      {"a library whose name only begins like the solver's",
       "[debug] yt-dlp version stable@2026.08.19 from yt-dlp/yt-dlp [594bd50c2] (pip)\n"
       "[debug] Optional libraries: yt_dlp_ejs_extra-1.0, not_yt_dlp_ejs-2.0\n",
       "2026.08.19", false},
      {"Debian's 2023 engine",
       "[debug] yt-dlp version stable@2023.03.04 [392389b7d] (debian*)\n"
       "[debug] Python 3.11.2 (CPython x86_64 64bit) - Linux-6.1 (OpenSSL 3.0.19, glibc 2.36)\n"
       "[debug] Optional libraries: Cryptodome-3.11.0, brotli-1.0.9, certifi-2022.09.24, mutagen-1.46.0\n",
       "2023.03.04", false},
      {"an engine before release channels", "[debug] yt-dlp version 2022.11.11 [8b644025b]\n", "2022.11.11", {}},
      {"a build of another origin",
       "[debug] yt-dlp version someone/fork@custom build 2026.08.20.1 [abc] (source)\n"
       "[debug] Optional libraries: none\n",
       "2026.08.20.1", false},
      {"a version line that is not the first one counted",
       "[debug] yt-dlp version stable@2026.08.19 from yt-dlp/yt-dlp\n[debug] yt-dlp version stable@2020.01.01\n",
       "2026.08.19", {}},
      {"lines that only look like it",
       "[debug] exe versions: ffmpeg 5.1\nyt-dlp version stable@2026.08.19\n"
       "Optional libraries: yt_dlp_ejs-0.3.1\n[debug] version\n",
       "", {}},
      {"no header at all", "2026.08.19\n", "", {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const VerboseHeader header = read(test.text);
    EXPECT_EQ(header.version(), test.version);
    EXPECT_EQ(header.bundles_solver(), test.solver);
    EXPECT_EQ(header.complete(), test.solver.has_value());
  }
}

}  // namespace
}  // namespace quorvane
