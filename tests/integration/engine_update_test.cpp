// The set-up's engine updater against a release channel served on 127.0.0.1
// whose sums are signed with a key made for the test: a good release lands and
// runs; a bad signature, a wrong sum, an oversize file, a hanging or older
// engine, or no channel at all leave the old engine in place, each said in one
// line, and nothing fetched runs before its size, signature and sum held,
// whether or not gpg's tools are on PATH; an older release is fetched once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "common/locations.h"
#include "support/current_engine.h"
#include "support/eventually.h"
#include "support/server_process.h"
#include "support/signing_key.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;
using Environment = std::map<std::string, std::string>;
using std::chrono::steady_clock;

const std::string OLD_ENGINE = "#!/bin/sh\necho 2023.03.04\n";
const std::string KEPT = "; keeping the installed engine (2023.03.04).\n";
const std::string BAD_SIGNATURE = "The engine's checksums do not carry a good signature of its release key" + KEPT;
const std::string WRONG_SUM = "The engine's download did not match its published checksum" + KEPT;
const std::string UPDATED = "Quorvane's downloader engine is now 2026.08.19.\n";

// A release that leaves `mark` behind if anything runs it.
std::string marking_release(const fs::path& mark) {
  return "#!/bin/sh\ntouch '" + mark.string() + "'\necho 2030.01.01\n";
}

// A folder of links to every program of the system's but `left_out`: PATH
// for a machine that lacks it.
fs::path path_without(const TempFolder& folder, const std::string& left_out) {
  for (const char* system : {"/usr/bin", "/bin"}) {
    for (const auto& entry : fs::directory_iterator(system)) {
      const fs::path link = folder.path() / entry.path().filename();
      if (entry.path().filename() != left_out && !fs::exists(fs::symlink_status(link))) {
        fs::create_symlink(entry.path(), link);
      }
    }
  }
  return folder.path();
}

// Whether process `pid` ended (gone, or a zombie no one has reaped yet),
// waiting for it as eventually() does.
bool ended(pid_t pid) {
  return eventually([pid] {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t name_end = stat.rfind(')');
    return stat.empty() || (name_end != std::string::npos && stat.substr(name_end + 2, 1) == "Z");
  });
}

// The bytes the channel sent of `path`, as its log says once the body ended
// (the sender learns that the other end closed only as it writes on).
std::optional<long long> bytes_sent(const fs::path& log, const std::string& path) {
  std::optional<long long> sent;
  eventually([&] {
    std::istringstream lines(read_file(log));
    std::string sent_path;
    long long bytes = 0;
    while (lines >> sent_path >> bytes) {
      if (sent_path == path && !sent) sent = bytes;
    }
    return sent.has_value();
  });
  return sent;
}

// A home whose runtime folder holds an old engine and a new-enough deno, so
// that only the engine is at stake.
struct Home {
  explicit Home(const std::string& installed = OLD_ENGINE) {
    write_file(runtime / "yt-dlp", installed, true);
    write_file(runtime / "deno", "#!/bin/sh\necho 'deno 2.9.6 (stable)'\n", true);
  }
  // Runs the updater against `releases` trusting `key`, with `extra` set on
  // top; its standard output.
  std::string update(const std::string& releases, const fs::path& key, const Environment& extra = {}) const {
    Environment environment = {{"HOME", folder.path().string()},
                               {"PATH", "/usr/bin:/bin"},
                               {"QUORVANE_ENGINE_RELEASES", releases},
                               {"QUORVANE_ENGINE_ASSET", "yt-dlp"},
                               {"QUORVANE_ENGINE_KEY", key.string()},
                               // The engine part is the program's own.
                               {"QUORVANE_PROGRAM", QUORVANE_BINARY}};
    for (const auto& [name, value] : extra) environment.insert_or_assign(name, value);
    TestProcess updater({std::string(QUORVANE_SUPPORT_DIR) + "/../../scripts/update_engine.sh"}, environment,
                        "/bin/bash");
    EXPECT_EQ(updater.wait(std::chrono::seconds(120)), 0) << updater.err();
    return updater.out();
  }

  TempFolder folder;
  fs::path runtime = compute_locations({}, folder.path()).RUNTIME_DIR;
};

// The installed engine is as it was, with nothing set aside or left behind.
void expect_untouched(const Home& home) {
  EXPECT_EQ(read_file(home.runtime / "yt-dlp"), OLD_ENGINE);
  EXPECT_FALSE(fs::exists(home.runtime / "yt-dlp.previous"));
  for (const auto& entry : fs::directory_iterator(home.runtime)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".update")) << entry.path();
  }
}

class EngineUpdate : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    release_key_ = new SigningKey();
    other_key_ = new SigningKey();
  }
  static void TearDownTestSuite() {
    delete release_key_;
    delete other_key_;
  }

  // Tests of a real release skip without one; the others use stand-ins.
  void SetUp() override {
    if (const auto engine = current_engine_file()) release_ = read_file(*engine);
  }

  // Puts `file` on the channel as the release, with its sum in SHA2-256SUMS
  // signed by `key`.
  void publish(const std::string& file, const SigningKey& key) {
    write_file(channel_.path() / "yt-dlp", file);
    publish_sums(sha256_of(channel_.path() / "yt-dlp") + "  yt-dlp\n", key);
  }
  void publish_sums(const std::string& sums, const SigningKey& key) {
    write_file(channel_.path() / "SHA2-256SUMS", sums);
    key.sign(channel_.path() / "SHA2-256SUMS");
  }

  // Serves the channel folder; its address.
  std::string serve(const Environment& environment = {}) {
    Environment with_path = environment;
    with_path["PATH"] = "/usr/bin:/bin";
    server_ = std::make_unique<TestProcess>(
        std::vector<std::string>{std::string(QUORVANE_SUPPORT_DIR) + "/media_server.py", channel_.path().string()},
        with_path, "/usr/bin/python3");
    const auto port = server_->read_line();
    if (!port) throw std::runtime_error("the release channel did not start: " + server_->err());
    return "http://127.0.0.1:" + *port;
  }

  static SigningKey* release_key_;
  static SigningKey* other_key_;
  TempFolder channel_;
  std::string release_;  // the engine's current release; "" when absent
  std::unique_ptr<TestProcess> server_;
};

SigningKey* EngineUpdate::release_key_ = nullptr;
SigningKey* EngineUpdate::other_key_ = nullptr;

TEST_F(EngineUpdate, AGoodReleaseLandsRunsAndKeepsTheOldOneAside) {
  if (release_.empty()) GTEST_SKIP() << CURRENT_ENGINE_ABSENT;
  publish(release_, *release_key_);
  const Home home;
  EXPECT_EQ(home.update(serve(), release_key_->public_key()), UPDATED);
  TestProcess version({"--version"}, {{"PATH", "/usr/bin:/bin"}}, (home.runtime / "yt-dlp").string());
  EXPECT_EQ(version.wait(std::chrono::seconds(30)), 0);
  EXPECT_EQ(version.out(), "2026.08.19\n");
  EXPECT_EQ(read_file(home.runtime / "yt-dlp.previous"), OLD_ENGINE);
  // Current now: a second run fetches nothing.
  EXPECT_EQ(home.update("http://127.0.0.1:9", release_key_->public_key()), "");
}

TEST_F(EngineUpdate, AWrongSumACutShortFileOrNoChannelLeaveTheOldEngine) {
  if (release_.empty()) GTEST_SKIP() << CURRENT_ENGINE_ABSENT;
  const TempFolder scratch;
  const fs::path mark = scratch.path() / "ran";
  const std::string good_sum = sha256_of(current_engine_file().value());
  const struct {
    std::string what;
    std::string sums;
    std::string file;
    bool reachable;
    std::string says;
  } cases[] = {
      {"wrong sum", std::string(64, '0') + "  yt-dlp\n", marking_release(mark), true, WRONG_SUM},
      {"no line for the file", good_sum + "  yt-dlp_linux\n", release_, true, WRONG_SUM},
      {"cut short", good_sum + "  yt-dlp\n", release_.substr(0, release_.size() / 2), true, WRONG_SUM},
      {"unreachable", "", release_, false, "Quorvane could not reach the engine's release channel" + KEPT},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    publish_sums(test.sums, *release_key_);
    write_file(channel_.path() / "yt-dlp", test.file);
    const Home home;
    EXPECT_EQ(home.update(test.reachable ? serve() : "http://127.0.0.1:9", release_key_->public_key()), test.says);
    expect_untouched(home);
    EXPECT_FALSE(fs::exists(mark));
  }
}

// The release file and its sum are right every time: only the signature
// fails, and the file, which would leave a mark, never runs.
TEST_F(EngineUpdate, SumsWithoutAGoodSignatureOfTheKeptKeyAreRefused) {
  const TempFolder scratch;
  const fs::path mark = scratch.path() / "ran";
  write_file(channel_.path() / "yt-dlp", marking_release(mark));
  const std::string sums = sha256_of(channel_.path() / "yt-dlp") + "  yt-dlp\n";
  const fs::path sums_file = channel_.path() / "SHA2-256SUMS";
  const fs::path signature = channel_.path() / "SHA2-256SUMS.sig";
  const fs::path repository_key = fs::path(QUORVANE_SUPPORT_DIR) / "../../scripts/engine-release-key.asc";
  const struct {
    std::string what;
    std::function<void()> sign;
    fs::path trusted;
  } cases[] = {
      {"signed by another key", [&] { other_key_->sign(sums_file); }, release_key_->public_key()},
      {"changed after signing",
       [&] {
         write_file(sums_file, std::string(64, '0') + "  yt-dlp\n");
         release_key_->sign(sums_file);
         write_file(sums_file, sums);
       },
       release_key_->public_key()},
      {"no signature", [&] { fs::remove(signature); }, release_key_->public_key()},
      {"not a signature", [&] { write_file(signature, sums); }, release_key_->public_key()},
      // Without an override the updater trusts the engine project's key alone.
      {"the test's key is not the engine's", [&] { release_key_->sign(sums_file); }, ""},
      {"a key file that is no key", [&] { release_key_->sign(sums_file); }, sums_file},
      {"a missing key file", [&] { release_key_->sign(sums_file); }, channel_.path() / "absent.asc"},
  };
  const std::string channel = serve();
  ASSERT_TRUE(fs::exists(repository_key));
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    write_file(sums_file, sums);
    test.sign();
    const Home home;
    EXPECT_EQ(home.update(channel, test.trusted), BAD_SIGNATURE);
    expect_untouched(home);
    EXPECT_FALSE(fs::exists(mark));
  }
}

// As on a Mac opened from the Finder, whose PATH has no gpg tools: the
// signature is checked all the same, by Quorvane itself.
TEST_F(EngineUpdate, WithoutGpgOnPathTheSignatureIsStillChecked) {
  const TempFolder programs, scratch;
  const std::string path = path_without(programs, "gpgv").string();
  fs::remove(programs.path() / "gpg");
  const fs::path mark = scratch.path() / "ran";
  const std::string release = "#!/bin/sh\necho 2026.09.01\n";
  const fs::path sums_file = channel_.path() / "SHA2-256SUMS";
  const struct {
    std::string what;
    std::string file;
    std::function<void()> sign;
    std::string says;
  } cases[] = {
      {"signed by the release key", release, [&] { release_key_->sign(sums_file); },
       "Quorvane's downloader engine is now 2026.09.01.\n"},
      {"no signature", marking_release(mark), [&] { fs::remove(sums_file.string() + ".sig"); }, BAD_SIGNATURE},
      {"signed by another key", marking_release(mark), [&] { other_key_->sign(sums_file); }, BAD_SIGNATURE},
  };
  const std::string channel = serve();
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    write_file(channel_.path() / "yt-dlp", test.file);
    write_file(sums_file, sha256_of(channel_.path() / "yt-dlp") + "  yt-dlp\n");
    test.sign();
    const Home home;
    EXPECT_EQ(home.update(channel, release_key_->public_key(), {{"PATH", path}}), test.says);
    EXPECT_EQ(read_file(home.runtime / "yt-dlp"), test.says == BAD_SIGNATURE ? OLD_ENGINE : test.file);
    EXPECT_FALSE(fs::exists(mark));
  }
}

// A release older than the engine it would replace is fetched once: asked
// again, the set-up knows it by its sum and refuses it without fetching it,
// while a newer one put up in its place is fetched and taken.
TEST_F(EngineUpdate, AnOlderReleaseIsFetchedOnceThenKnownByItsSum) {
  const TempFolder scratch;
  const fs::path log = scratch.path() / "sent.log";
  const std::string channel = serve({{"QUORVANE_MEDIA_LOG", log.string()}});
  const auto fetches = [&] {
    const std::string sent = read_file(log);
    std::size_t count = 0;
    for (std::size_t at = sent.find("/yt-dlp "); at != std::string::npos; at = sent.find("/yt-dlp ", at + 1)) ++count;
    return count;
  };
  const std::string older = "The engine's download is 2026.08.18, older than 2026.08.19" + KEPT;
  publish("#!/bin/sh\necho 2026.08.18\n", *release_key_);
  const Home home;
  EXPECT_EQ(home.update(channel, release_key_->public_key()), older);
  EXPECT_TRUE(eventually([&] { return fetches() == 1; })) << read_file(log);
  // Asked again, the sums are read and the file is not fetched.
  EXPECT_EQ(home.update(channel, release_key_->public_key()), older);
  EXPECT_EQ(home.update(channel, release_key_->public_key()), older);
  expect_untouched(home);
  publish("#!/bin/sh\necho 2026.09.01\n", *release_key_);
  EXPECT_EQ(home.update(channel, release_key_->public_key()), "Quorvane's downloader engine is now 2026.09.01.\n");
  EXPECT_TRUE(eventually([&] { return fetches() == 2; })) << read_file(log);
  EXPECT_EQ(fetches(), 2u) << read_file(log);
}

// A file that would leave a mark if it ran, signed and summed like a release:
// only its size stops it, while it arrives, whether or not the server says
// how large it is.
TEST_F(EngineUpdate, AnOversizeFileIsRefusedAsItArrivesAndNeverRuns) {
  const TempFolder scratch;
  const fs::path mark = scratch.path() / "ran";
  const fs::path log = scratch.path() / "sent.log";
  constexpr long long LIMIT = 1 << 20, SIZE = 64LL << 20;
  const fs::path file = channel_.path() / "yt-dlp";
  write_file(file, marking_release(mark) + "exit 0\n");  // never reads the padding
  fs::resize_file(file, SIZE);
  publish_sums(sha256_of(file) + "  yt-dlp\n", *release_key_);
  for (const bool announced : {true, false}) {
    SCOPED_TRACE(announced ? "size announced" : "size not announced");
    fs::remove(log);
    const std::string channel =
        serve({{"QUORVANE_MEDIA_LOG", log.string()}, {"QUORVANE_MEDIA_UNSIZED", announced ? "0" : "1"}});
    const Home home;
    EXPECT_EQ(home.update(channel, release_key_->public_key(), {{"QUORVANE_ENGINE_MAX_BYTES", std::to_string(LIMIT)}}),
              "The engine's download is larger than 1 MB" + KEPT);
    expect_untouched(home);
    EXPECT_FALSE(fs::exists(mark));
    // Loopback buffers hold a few MB at most: the rest was never asked for.
    const auto sent = bytes_sent(log, "/yt-dlp");
    ASSERT_TRUE(sent.has_value());
    EXPECT_LT(*sent, SIZE / 4);
  }
}

// The release's --version never ends, the second also refusing the polite
// signal; the child it started is ended too.
TEST_F(EngineUpdate, AVersionThatDoesNotAnswerIsEndedAtTheLimit) {
  const TempFolder scratch;
  const fs::path child = scratch.path() / "child";
  for (const std::string trap : {"", "trap '' TERM\n"}) {
    SCOPED_TRACE(trap.empty() ? "sleeps" : "ignores SIGTERM");
    fs::remove(child);
    publish("#!/bin/sh\n" + trap + "sleep 600 &\necho $! > '" + child.string() + "'\nwait\n", *release_key_);
    const Home home;
    const auto started = steady_clock::now();
    // Long enough for the installed engine's own answer on a loaded machine.
    EXPECT_EQ(home.update(serve(), release_key_->public_key(), {{"QUORVANE_ENGINE_VERSION_SECONDS", "10"}}),
              "The engine's download did not answer --version within 10 s" + KEPT);
    EXPECT_LT(steady_clock::now() - started, std::chrono::seconds(60));  // not the 600 s of the hang
    expect_untouched(home);
    const std::string pid = read_file(child);
    ASSERT_FALSE(pid.empty());
    EXPECT_TRUE(ended(std::stoi(pid)));
  }
}

// The release here is a stand-in that answers at once, well within the
// limit however loaded the machine.
TEST_F(EngineUpdate, AnInstalledEngineThatDoesNotAnswerIsReplacedWithoutWaiting) {
  const std::string quick_release = "#!/bin/sh\necho 2026.09.01\n";
  publish(quick_release, *release_key_);
  const Home home("#!/bin/sh\nexec sleep 600\n");
  const auto started = steady_clock::now();
  EXPECT_EQ(home.update(serve(), release_key_->public_key(), {{"QUORVANE_ENGINE_VERSION_SECONDS", "10"}}),
            "Quorvane's downloader engine is now 2026.09.01.\n");
  EXPECT_LT(steady_clock::now() - started, std::chrono::seconds(60));  // not the 600 s of the hang
  EXPECT_EQ(read_file(home.runtime / "yt-dlp"), quick_release);
}

// Signed, summed releases that answer --version with what they must not.
TEST_F(EngineUpdate, AnOlderOrUnreadableVersionIsRefused) {
  const struct {
    std::string what;
    std::string prints;
    int status;
    std::string says;
  } cases[] = {
      {"older than the installed engine", "2001.01.01", 0,
       "The engine's download is 2001.01.01, older than 2026.08.19"},
      {"newer than installed, older than the minimum", "2026.08.18", 0,
       "The engine's download is 2026.08.18, older than 2026.08.19"},
      {"a part too long to compare", "2026.08.99999999999999999999", 0,
       "The engine's download did not print a version Quorvane can read"},
      {"words before the version", "yt-dlp 2027.01.01", 0,
       "The engine's download did not print a version Quorvane can read"},
      {"nothing", "", 0, "The engine's download did not print a version Quorvane can read"},
      {"a failing run", "2027.01.01", 1, "The engine's download does not run here"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    publish("#!/bin/sh\necho '" + test.prints + "'\nexit " + std::to_string(test.status) + "\n", *release_key_);
    const Home home;
    EXPECT_EQ(home.update(serve(), release_key_->public_key()), test.says + KEPT);
    expect_untouched(home);
  }
}

// The kept key is whole and is the engine project's: any other would refuse
// every real update.
TEST(EngineReleaseKey, IsTheEngineProjectsSigningKey) {
  const TempFolder home;
  TestProcess gpg({"--batch", "--with-colons", "--show-keys",
                   std::string(QUORVANE_SUPPORT_DIR) + "/../../scripts/engine-release-key.asc"},
                  {{"GNUPGHOME", home.path().string()}, {"PATH", "/usr/bin:/bin"}}, "/usr/bin/gpg");
  ASSERT_EQ(gpg.wait(std::chrono::seconds(30)), 0) << gpg.err();
  EXPECT_NE(gpg.out().find("\nfpr:::::::::AC0CBBE6848D6A873464AF4E57CF65933B5A7581:"), std::string::npos) << gpg.out();
}

}  // namespace
}  // namespace quorvane::testing
