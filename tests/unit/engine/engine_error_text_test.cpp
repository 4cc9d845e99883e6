#include "engine/engine_error_text.h"

#include <gtest/gtest.h>

#include <string>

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
}

}  // namespace
}  // namespace quorvane
