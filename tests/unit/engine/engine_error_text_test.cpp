#include "engine/engine_error_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane {
namespace {

TEST(EngineErrorText, KeepsErrorsThenWarningsAndNothingElse) {
  EngineErrorText errors;
  for (const char* line : {"WARNING: [youtube] No supported JavaScript runtime could be found", "[debug] x",
                           "ERROR: [youtube] a: Private video", "         continued warning text",
                           "ERROR: ", "[youtube] b: Video unavailable", "\x1b[0;31mERROR:\x1b[0m coloured",
                           "yt-dlp: error: no such option: --js-runtimes", "Usage: yt-dlp [OPTIONS] URL",
                           "a sentence: error: not the parser's"}) {
    errors.take_line(line);
  }
  EXPECT_EQ(errors.message("fallback"),
            "ERROR: [youtube] a: Private video\nERROR: [youtube] b: Video unavailable\nERROR: coloured\n"
            "yt-dlp: error: no such option: --js-runtimes\n"
            "WARNING: [youtube] No supported JavaScript runtime could be found");
  EXPECT_EQ(EngineErrorText().message("fallback"), "fallback");
  EngineErrorText only_warnings;
  only_warnings.take_line("WARNING: why");
  EXPECT_EQ(only_warnings.message("failed with status 1."), "failed with status 1.\nWARNING: why");
}

// The wording reads the error before the warnings, so a run hands them over apart.
TEST(EngineErrorText, HandsTheErrorAndTheWarningsOverApart) {
  EngineErrorText errors;
  for (const char* line : {"WARNING: [youtube] No supported JavaScript runtime could be found",
                           "ERROR: [youtube] a: Private video", "WARNING: [youtube] The read operation timed out. "
                                                                 "Retrying (1/2)...",
                           "ERROR: ", "[youtube] b: Video unavailable"}) {
    errors.take_line(line);
  }
  const EngineReport report = errors.report("fallback");
  EXPECT_EQ(report.error, "ERROR: [youtube] a: Private video\nERROR: [youtube] b: Video unavailable");
  EXPECT_EQ(report.warnings,
            "WARNING: [youtube] No supported JavaScript runtime could be found\n"
            "WARNING: [youtube] The read operation timed out. Retrying (1/2)...");
  EXPECT_EQ(report.combined(), errors.message("fallback"));

  EngineErrorText only_warnings;
  only_warnings.take_line("WARNING: why");
  const EngineReport stand_in = only_warnings.report("failed with status 1.");
  EXPECT_EQ(stand_in.error, "failed with status 1.");
  EXPECT_EQ(stand_in.warnings, "WARNING: why");
  EXPECT_EQ(EngineErrorText().report("fallback").combined(), "fallback");
}

// What the current engine printed when a download from a record could not
// move its file into a folder it may not write (some frames left out): two
// chained tracebacks and no error line.
const std::vector<std::string> MOVE_REFUSED = {
    R"(QVPP {"status": "started", "postprocessor": "MoveFiles"})",
    "Traceback (most recent call last):",
    R"(  File "/usr/lib/python3.11/shutil.py", line 825, in move)",
    "    os.rename(src, real_dst)",
    "PermissionError: [Errno 13] Permission denied: './Downloads/Quorvane/./../../Library/Caches/Quorvane/temp/"
    "DashVideo01 [DashVideo01].mp4' -> '/home/ann/Downloads/Quorvane/DashVideo01 [DashVideo01].mp4'",
    "",
    "During handling of the above exception, another exception occurred:",
    "",
    "Traceback (most recent call last):",
    R"(  File "<frozen runpy>", line 198, in _run_module_as_main)",
    R"(  File "/opt/engine/yt-dlp/yt_dlp/postprocessor/movefilesafterdownload.py", line 50, in run)",
    R"(  File "/usr/lib/python3.11/shutil.py", line 258, in copyfile)",
    "    with open(dst, 'wb') as fdst:",
    "         ^^^^^^^^^^^^^^^",
    "PermissionError: [Errno 13] Permission denied: '/home/ann/Downloads/Quorvane/DashVideo01 [DashVideo01].mp4'",
};

std::vector<std::string> then(std::vector<std::string> lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// A run that died of an exception is read from the traceback's last line;
// the engine's own error lines, when it wrote any, still come first.
TEST(EngineErrorText, ReadsAnUncaughtExceptionFromItsTraceback) {
  const std::string refused =
      "PermissionError: [Errno 13] Permission denied: '/home/ann/Downloads/Quorvane/DashVideo01 [DashVideo01].mp4'";
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::string error;
    std::string warnings;
  } cases[] = {
      {"the real engine's chained tracebacks", MOVE_REFUSED, refused, ""},
      {"warnings before it stay warnings",
       then({"WARNING: [generic] Falling back on generic information extractor"}, MOVE_REFUSED),
       refused, "WARNING: [generic] Falling back on generic information extractor"},
      {"an error line wins", then(MOVE_REFUSED, {"ERROR: [youtube] a: Private video"}),
       "ERROR: [youtube] a: Private video", ""},
      {"an error line before the traceback wins too",
       then({"ERROR: unable to download video data: HTTP Error 403: Forbidden"}, MOVE_REFUSED),
       "ERROR: unable to download video data: HTTP Error 403: Forbidden", ""},
      {"an exception with no words", {"Traceback (most recent call last):", "  File \"x.py\", line 1", "KeyboardInterrupt"},
       "KeyboardInterrupt", ""},
      {"a traceback cut short names nothing", {"Traceback (most recent call last):", "  File \"x.py\", line 1"},
       "fallback", ""},
      // The engine's own lines are never read as the exception.
      {"a warning where the exception would be",
       {"Traceback (most recent call last):", "  File \"x.py\", line 1", "WARNING: later"}, "fallback",
       "WARNING: later"},
      {"lines that only look like one", {"PermissionError: [Errno 13] Permission denied: '/x'", "  indented"},
       "fallback", ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    EngineErrorText errors;
    for (const std::string& line : test.lines) errors.take_line(line);
    const EngineReport report = errors.report("fallback");
    EXPECT_EQ(report.error, test.error);
    EXPECT_EQ(report.warnings, test.warnings);
  }
}

// An engine that floods its standard error cannot make the text grow without end.
TEST(EngineErrorText, StaysBoundedWhateverTheEngineWrites) {
  EngineErrorText errors;
  const std::string long_error = "ERROR: " + std::string(100000, 'e');
  for (int i = 0; i < 50; ++i) {
    errors.take_line(long_error);
    errors.take_line("WARNING: " + std::string(100000, 'w'));
    errors.take_line("ERROR: ");
    errors.take_line(std::string(100000, 'j'));  // joined to the bare "ERROR: " before it
  }
  const std::string message = errors.message("fallback");
  EXPECT_LT(message.size(), 100000u);
  EXPECT_EQ(message.rfind(long_error.substr(0, 1000), 0), 0u);  // the first error leads
  EXPECT_NE(message.find("\nWARNING: www"), std::string::npos);

  EngineErrorText traceback;
  for (int i = 0; i < 50; ++i) {
    traceback.take_line("Traceback (most recent call last):");
    traceback.take_line("  " + std::string(100000, 'f'));
    traceback.take_line("OSError: " + std::string(100000, 'o'));
  }
  EXPECT_LT(traceback.message("fallback").size(), 100000u);
  EXPECT_EQ(traceback.report("fallback").error.rfind("OSError: ooo", 0), 0u);
}

}  // namespace
}  // namespace quorvane
