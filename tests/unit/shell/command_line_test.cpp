#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace quorvane {
namespace {

struct Parsed {
  CommandLineOutcome outcome;
  std::string out, err;
};

Parsed parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "quorvane");
  std::ostringstream out, err;
  Parsed result{parse_command_line(static_cast<int>(arguments.size()), arguments.data(), out, err),
                {}, {}};
  result.out = out.str();
  result.err = err.str();
  return result;
}

TEST(CommandLine, AcceptsTheOptionsInEveryWrittenForm) {
  const struct {
    std::vector<const char*> arguments;
    long long port;
    bool no_open;
  } cases[] = {
      {{}, 5179, false},
      {{"--port", "8080", "--no-open"}, 8080, true},
      {{"--port=8080"}, 8080, false},
      {{"--po", "8080"}, 8080, false},
      {{"--p=8080", "--no"}, 8080, true},
      {{"--port", " 8080 "}, 8080, false},
      {{"--port", "+8080"}, 8080, false},
      {{"--port", "70000"}, 70000, false},  // refused later, when binding
      {{"--port", "0"}, 0, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(::testing::PrintToString(test.arguments));
    const Parsed parsed = parse(test.arguments);
    ASSERT_TRUE(parsed.outcome.options) << parsed.err;
    EXPECT_EQ(parsed.outcome.options->port, test.port);
    EXPECT_EQ(parsed.outcome.options->no_open, test.no_open);
    EXPECT_EQ(parsed.err, "");
  }
}

TEST(CommandLine, TakesHowManyDownloadsRunAtOnce) {
  EXPECT_EQ(parse({}).outcome.options->max_downloads, 3);
  EXPECT_EQ(parse({"--max-downloads", "1"}).outcome.options->max_downloads, 1);
  EXPECT_EQ(parse({"--max=16"}).outcome.options->max_downloads, 16);
  for (const char* refused : {"0", "17", "-2", "two", "2.5"}) {
    SCOPED_TRACE(refused);
    const Parsed parsed = parse({"--max-downloads", refused});
    EXPECT_FALSE(parsed.outcome.options);
    EXPECT_EQ(parsed.outcome.exit_status, 2);
    EXPECT_NE(parsed.err.find("quorvane: error: "), std::string::npos) << parsed.err;
  }
  EXPECT_NE(parse({"--max-downloads", "0"}).err.find("--max-downloads must be a whole number from 1 to 16"),
            std::string::npos);
}

TEST(CommandLine, TurnsEngineUpdatesOffOrAsksForTheSetUpsUpdateAlone) {
  const struct {
    std::vector<const char*> arguments;
    bool no_open;
    bool no_engine_update;
    bool update_engine;
  } cases[] = {
      {{}, false, false, false},
      {{"--no-engine-update"}, false, true, false},
      {{"--no-e"}, false, true, false},
      // "--no" kept its meaning when a second option began with it.
      {{"--no", "--no-engine-update"}, true, true, false},
      {{"--no-"}, true, false, false},
      {{"--update-engine"}, false, false, true},
      {{"--up"}, false, false, true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(::testing::PrintToString(test.arguments));
    const Parsed parsed = parse(test.arguments);
    ASSERT_TRUE(parsed.outcome.options) << parsed.err;
    EXPECT_EQ(parsed.outcome.options->no_open, test.no_open);
    EXPECT_EQ(parsed.outcome.options->no_engine_update, test.no_engine_update);
    EXPECT_EQ(parsed.outcome.options->update_engine, test.update_engine);

    std::vector<const char*> argv = test.arguments;
    argv.insert(argv.begin(), "quorvane");
    EXPECT_EQ(asks_for_engine_update(static_cast<int>(argv.size()), argv.data()), test.update_engine);
  }
  // A bad command line asks for nothing: the launcher says what is wrong.
  const char* bad[] = {"quorvane", "--update-engine", "--bad"};
  EXPECT_FALSE(asks_for_engine_update(3, bad));
}

TEST(CommandLine, RefusesABadCommandLineWithUsageAndStatus2) {
  const std::vector<const char*> cases[] = {
      {"--port", "abc"}, {"--port"}, {"--port", "80.5"}, {"--verbose"},
      {"extra"},         {"--no-open=yes"}, {"--port", "1", "--port", "2"},
      {"--max-downloads", "0"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const Parsed parsed = parse(arguments);
    EXPECT_FALSE(parsed.outcome.options);
    EXPECT_EQ(parsed.outcome.exit_status, 2);
    EXPECT_EQ(parsed.err.rfind("usage: quorvane [-h] [--port PORT] [--no-open]\nquorvane: error: ", 0),
              0u)
        << parsed.err;
    EXPECT_EQ(parsed.out, "");
  }
}

TEST(CommandLine, HelpShowsTheDescriptionAndBothOptions) {
  for (const char* flag : {"-h", "--help", "--he"}) {
    SCOPED_TRACE(flag);
    const Parsed parsed = parse({flag});
    EXPECT_FALSE(parsed.outcome.options);
    EXPECT_EQ(parsed.outcome.exit_status, 0);
    EXPECT_NE(parsed.out.find("Run Quorvane locally."), std::string::npos);
    EXPECT_NE(parsed.out.find("--port"), std::string::npos);
    EXPECT_NE(parsed.out.find("--no-open"), std::string::npos);
  }
}

}  // namespace
}  // namespace quorvane
