// The test command's own set-up of the engine's current release: fetched
// from a release channel served on 127.0.0.1 only when its sums carry a good
// signature and the file is the one they name, then kept for the next run;
// under CI a release that cannot be had ends the run with a sentence.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/server_process.h"
#include "support/signing_key.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

const std::string SCRIPT = std::string(QUORVANE_SUPPORT_DIR) + "/../../scripts/test_engine.sh";

struct ScriptRun {
  int status;
  std::string out, err;
};

// The script copied into a checkout of its own, with nothing beside it.
ScriptRun run_script(const fs::path& checkout, const fs::path& home, const std::string& channel, const fs::path& key,
               bool ci) {
  fs::create_directories(checkout / "scripts");
  fs::copy_file(SCRIPT, checkout / "scripts/test_engine.sh", fs::copy_options::overwrite_existing);
  TestProcess script({(checkout / "scripts/test_engine.sh").string()},
                     {{"HOME", home.string()},
                      {"PATH", "/usr/bin:/bin"},
                      {"QUORVANE_TEST_ENGINE_RELEASES", channel},
                      {"QUORVANE_TEST_ENGINE_KEY", key.string()},
                      {"CI", ci ? "true" : ""}},
                     "/bin/bash");
  const int status = script.wait(std::chrono::seconds(60));
  return {status, script.out(), script.err()};
}

TEST(TestEngineScript, TakesOnlyASignedReleaseAndKeepsIt) {
  const TempFolder channel;
  TestProcess server({std::string(QUORVANE_SUPPORT_DIR) + "/media_server.py", channel.path().string()},
                     {{"PATH", "/usr/bin:/bin"}}, "/usr/bin/python3");
  const auto port = server.read_line();
  ASSERT_TRUE(port) << server.err();
  const std::string served = "http://127.0.0.1:" + *port;
  const SigningKey key, stranger;
  const fs::path release = channel.path() / "2026.08.19";
  const std::string engine = "#!/bin/sh\necho 2026.08.19\n";

  const struct {
    const char* name;
    std::string file;           // what the channel serves as yt-dlp
    const SigningKey* signer;   // of the sums, which name `engine`
    bool ci;
    int status;
    std::string said;           // part of the last line on standard error
  } cases[] = {
      {"a signed release", engine, &key, false, 0, "Fetched the engine's release 2026.08.19"},
      {"sums signed by another key", engine, &stranger, false, 0,
       "will be skipped: its SHA2-256SUMS does not carry a good signature of the engine's release key."},
      {"a file other than the one named", "#!/bin/sh\necho other\n", &key, false, 0,
       "its yt-dlp file is not the one its sums name"},
      {"the same under CI", "#!/bin/sh\necho other\n", &key, true, 1,
       "The engine's release 2026.08.19, which the tests of the current engine need, is missing"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const TempFolder named;  // the file the sums name
    write_file(named.path() / "yt-dlp", engine);
    write_file(release / "SHA2-256SUMS", sha256_of(named.path() / "yt-dlp") + "  yt-dlp\n");
    write_file(release / "yt-dlp", test.file, true);
    test.signer->sign(release / "SHA2-256SUMS");
    const TempFolder checkout, home;

    const ScriptRun run = run_script(checkout.path(), home.path(), served, key.public_key(), test.ci);
    EXPECT_EQ(run.status, test.status) << run.err;
    EXPECT_NE(run.err.find(test.said), std::string::npos) << run.err;
    const fs::path kept = home.path() / ".cache/quorvane-tests/yt-dlp-2026.08.19";
    if (test.status == 0 && test.said.starts_with("Fetched")) {
      EXPECT_EQ(run.out, kept.string() + "\n");
      EXPECT_EQ(read_file(kept), engine);
      // The next run takes the kept copy without asking the channel.
      const ScriptRun again = run_script(checkout.path(), home.path(), "http://127.0.0.1:9", key.public_key(), true);
      EXPECT_EQ(again.status, 0) << again.err;
      EXPECT_EQ(again.out, kept.string() + "\n");
      // A kept copy changed since is not used.
      write_file(kept, "#!/bin/sh\necho changed\n", true);
      const ScriptRun changed = run_script(checkout.path(), home.path(), "http://127.0.0.1:9", key.public_key(), false);
      EXPECT_EQ(changed.out, "") << changed.err;
      EXPECT_NE(changed.err.find("could not be reached (no network?)"), std::string::npos) << changed.err;
    } else {
      EXPECT_EQ(run.out, "");
      EXPECT_FALSE(fs::exists(kept));
    }
  }
}

}  // namespace
}  // namespace quorvane::testing
