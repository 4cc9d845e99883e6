#include <gtest/gtest.h>

#include <stdexcept>

#include "media/engine/child_process_engine.h"
#include "media/engine/engine_settings.h"
#include "media/error_wording.h"

namespace quorvane {
namespace {

TEST(LookupArguments, ArePinned) {
  EXPECT_EQ(lookup_arguments(LookupSettings{}, "https://youtu.be/-x"),
            (std::vector<std::string>{"--ignore-config", "--no-colors", "-q", "--no-warnings", "-J",
                                      "--no-playlist", "--socket-timeout", "25", "--retries", "2",
                                      "--extractor-retries", "2", "--", "https://youtu.be/-x"}));
}

TEST(EngineErrorText, KeepsTheErrorLinesOnly) {
  EngineErrorText errors;
  for (const char* line : {"WARNING: [youtube] slow", "ERROR: [youtube] a: Private video", "[debug] x",
                           "ERROR: ", "[youtube] b: Video unavailable", "ERROR: second"}) {
    errors.take_line(line);
  }
  EXPECT_EQ(errors.message("fallback"),
            "ERROR: [youtube] a: Private video\nERROR: [youtube] b: Video unavailable\nERROR: second");
  EXPECT_EQ(EngineErrorText().message("fallback"), "fallback");
}

TEST(ParseEngineJson, ReadsNonFiniteNumbersAsNull) {
  EXPECT_EQ(to_json_text(parse_engine_json(R"({"a": NaN, "b": [Infinity, -Infinity], "c": "NaN"})")),
            R"({"a": null, "b": [null, null], "c": "NaN"})");
  EXPECT_TRUE(parse_engine_json("not json").is_discarded());
}

// The adapter against the engine stand-in: what a failed look-up carries.
TEST(ChildProcessEngine, TurnsEveryEngineFailureIntoAFailureWithItsText) {
  ChildProcessEngine engine(std::string(QUORVANE_SUPPORT_DIR) + "/bin/yt-dlp");
  EXPECT_EQ(engine.look_up("https://youtu.be/NoMetadata1", LookupSettings{})["id"], "NoMetadata1");
  EXPECT_TRUE(engine.look_up("https://youtu.be/NullRecord1", LookupSettings{}).is_null());

  const struct {
    const char* video_id;
    std::string sentence;
  } failures[] = {
      {"PrivateVid1", "That video is private and cannot be downloaded without its owner's access."},
      {"Unavailabl1", "That video is unavailable in this location or has been removed."},
      {"BotCheck001", "YouTube asked for a sign-in check. Try again in a few minutes or update Quorvane's downloader engine."},
      {"Copyright01", "YouTube has restricted that video, so Quorvane cannot save it."},
      {"CrashEngine", "YouTube did not provide a downloadable file for that selection. Try another quality or link."},
      {"NotJson0001", "YouTube did not provide a downloadable file for that selection. Try another quality or link."},
  };
  for (const auto& test : failures) {
    SCOPED_TRACE(test.video_id);
    try {
      engine.look_up(std::string("https://youtu.be/") + test.video_id, LookupSettings{});
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& failure) {
      EXPECT_EQ(friendly_error(failure), test.sentence) << failure.what();
    }
  }
  EXPECT_THROW(ChildProcessEngine("/nonexistent/yt-dlp").look_up("https://youtu.be/x", LookupSettings{}),
               std::system_error);
}

}  // namespace
}  // namespace quorvane
