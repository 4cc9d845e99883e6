// The set-up's engine updater against a release channel served on 127.0.0.1:
// a good release lands and runs; a wrong sum, a cut-short file or no channel
// at all leave the old engine in place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/current_engine.h"
#include "support/server_process.h"
#include "support/temp_folder.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

const std::string OLD_ENGINE = "#!/bin/sh\necho 2023.03.04\n";

void write_file(const fs::path& path, const std::string& text, bool executable = false) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  if (executable) fs::permissions(path, fs::perms::owner_all);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string sha256_of(const fs::path& file) {
  TestProcess sum({file.string()}, {{"PATH", "/usr/bin:/bin"}}, "/usr/bin/sha256sum");
  EXPECT_EQ(sum.wait(), 0);
  return sum.out().substr(0, 64);
}

// A home whose runtime folder holds an old engine and a new-enough deno, so
// that only the engine is at stake.
struct Home {
  TempFolder folder;
  fs::path runtime = folder.path() / "Library/Application Support/Quorvane/runtime";
  Home() {
    write_file(runtime / "yt-dlp", OLD_ENGINE, true);
    write_file(runtime / "deno", "#!/bin/sh\necho 'deno 2.9.6 (stable)'\n", true);
  }
  // Runs the updater against `releases`; its standard output.
  std::string update(const std::string& releases) const {
    TestProcess updater({std::string(QUORVANE_SUPPORT_DIR) + "/../../scripts/update_engine.sh"},
                        {{"HOME", folder.path().string()},
                         {"PATH", "/usr/bin:/bin"},
                         {"QUORVANE_ENGINE_RELEASES", releases},
                         {"QUORVANE_ENGINE_ASSET", "yt-dlp"}},
                        "/bin/bash");
    EXPECT_EQ(updater.wait(std::chrono::seconds(120)), 0) << updater.err();
    return updater.out();
  }
};

class EngineUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto engine = current_engine_file();
    if (!engine) GTEST_SKIP() << CURRENT_ENGINE_ABSENT;
    release_ = read_file(*engine);
    fs::copy_file(*engine, channel_.path() / "yt-dlp");
  }
  // Serves the channel folder; its address.
  std::string serve() {
    server_ = std::make_unique<TestProcess>(
        std::vector<std::string>{std::string(QUORVANE_SUPPORT_DIR) + "/media_server.py", channel_.path().string()},
        std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}}, "/usr/bin/python3");
    const auto port = server_->read_line();
    if (!port) throw std::runtime_error("the release channel did not start: " + server_->err());
    return "http://127.0.0.1:" + *port;
  }

  TempFolder channel_;
  std::string release_;
  std::unique_ptr<TestProcess> server_;
};

TEST_F(EngineUpdate, AGoodReleaseLandsRunsAndKeepsTheOldOneAside) {
  write_file(channel_.path() / "SHA2-256SUMS", sha256_of(channel_.path() / "yt-dlp") + "  yt-dlp\n");
  const Home home;
  EXPECT_NE(home.update(serve()).find("Quorvane's downloader engine is now 2026.08.19."), std::string::npos);
  TestProcess version({"--version"}, {{"PATH", "/usr/bin:/bin"}}, (home.runtime / "yt-dlp").string());
  EXPECT_EQ(version.wait(std::chrono::seconds(30)), 0);
  EXPECT_EQ(version.out(), "2026.08.19\n");
  EXPECT_EQ(read_file(home.runtime / "yt-dlp.previous"), OLD_ENGINE);
  // Current now: a second run fetches nothing.
  EXPECT_EQ(home.update("http://127.0.0.1:9"), "");
}

TEST_F(EngineUpdate, AWrongSumACutShortFileOrNoChannelLeaveTheOldEngine) {
  const std::string good_sum = sha256_of(channel_.path() / "yt-dlp");
  const struct {
    std::string what;
    std::string sums;
    bool cut_short;
    bool reachable;
    std::string says;
  } cases[] = {
      {"wrong sum", std::string(64, '0') + "  yt-dlp\n", false, true, "did not match its published checksum"},
      {"no line for the file", good_sum + "  yt-dlp_linux\n", false, true, "did not match its published checksum"},
      {"cut short", good_sum + "  yt-dlp\n", true, true, "did not match its published checksum"},
      {"unreachable", "", false, false, "could not reach the engine's release channel; keeping the installed engine (2023.03.04)."},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    write_file(channel_.path() / "SHA2-256SUMS", test.sums);
    write_file(channel_.path() / "yt-dlp", test.cut_short ? release_.substr(0, release_.size() / 2) : release_);
    const Home home;
    const std::string said = home.update(test.reachable ? serve() : "http://127.0.0.1:9");
    EXPECT_NE(said.find(test.says), std::string::npos) << said;
    EXPECT_EQ(read_file(home.runtime / "yt-dlp"), OLD_ENGINE);
    EXPECT_FALSE(fs::exists(home.runtime / "yt-dlp.previous"));
    for (const auto& entry : fs::directory_iterator(home.runtime)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".update")) << entry.path();  // nothing left behind
    }
  }
}

}  // namespace
}  // namespace quorvane::testing
