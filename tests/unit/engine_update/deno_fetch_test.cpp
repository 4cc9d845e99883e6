// Quorvane's own fetch of deno for an installed copy: from a registry served
// on 127.0.0.1, each check refuses what it must and leaves nothing behind; and
// the pins agree with the source tree's set-up script.
#include "engine_update/deno_fetch.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <regex>
#include <set>

#include "common/sentences.h"
#include "processes/child_process.h"
#include "support/server_process.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

using testing::TestProcess;
using testing::write_file;

// npm's integrity of `file`: "sha512-" and the digest in base64.
std::string integrity_of(const fs::path& file) {
  const std::string bytes = testing::read_file(file);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha512(), nullptr);
  unsigned char encoded[4 * EVP_MAX_MD_SIZE];
  const int size = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
  return "sha512-" + std::string(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(size));
}

// A gzipped tar of `contents` (a folder holding "package/..."), as npm
// serves it; with `extra`, one more entry stored under that name, holding
// the file of its leaf name in `contents`.
void pack(const fs::path& contents, const fs::path& tarball, const std::string& extra = "") {
  fs::create_directories(tarball.parent_path());
  TestProcess tar({"-c",
                   "import os, sys, tarfile\n"
                   "contents, tarball, extra = sys.argv[1:]\n"
                   "with tarfile.open(tarball, 'w:gz') as out:\n"
                   "    out.add(os.path.join(contents, 'package'), 'package')\n"
                   "    if extra: out.add(os.path.join(contents, os.path.basename(extra)), extra)\n",
                   contents.string(), tarball.string(), extra},
                  {{"PATH", "/usr/bin:/bin"}}, "/usr/bin/python3");
  ASSERT_EQ(tar.wait(), 0) << tar.err();
}

// Bytes gzip cannot shrink, for packages of a size.
std::string noise(std::size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
  return bytes;
}

std::string deno_saying(const std::string& version) {
  return "#!/bin/sh\n[ \"$1\" = --version ] && echo 'deno " + version +
         " (stable, release, x86_64)' && exit 0\nexit 3\n";
}

// A deno that answers, followed by 64 KB that gzip cannot shrink.
std::string big_deno() { return deno_saying("2.5.0") + "exit 0\n" + noise(64 * 1024); }

// The registry's folder, served on 127.0.0.1 while this lives.
class Registry {
 public:
  Registry() {
    server_ = std::make_unique<TestProcess>(
        std::vector<std::string>{std::string(QUORVANE_SUPPORT_DIR) + "/media_server.py", folder_.path().string()},
        std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}}, "/usr/bin/python3");
    const auto port = server_->read_line();
    if (!port) throw std::runtime_error("the registry did not start: " + server_->err());
    url_ = "http://127.0.0.1:" + *port;
  }
  const std::string& url() const { return url_; }
  fs::path tarball(const std::string& package) const {
    return folder_.path() / "@deno" / package / "-" / (package + "-" + std::string(DENO_VERSION) + ".tgz");
  }

 private:
  TempFolder folder_;
  std::unique_ptr<TestProcess> server_;
  std::string url_;
};

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) names.insert(entry.path().filename().string());
  return names;
}

std::string refusal(std::string_view why) { return std::string(why) + std::string(sentences::DENO_FEWER); }

// Each package the registry may serve, and what becomes of it: deno in the
// runtime folder only when every check holds, else one sentence and nothing left.
TEST(DenoFetch, PutsDenoInPlaceOnlyWhenEveryCheckHolds) {
  const struct {
    std::string what;
    // Fills the package's folder (which holds "package/"); none: no tarball but `raw`.
    std::function<void(const fs::path&)> contents;
    std::string raw;  // the tarball's bytes when `contents` is empty
    std::function<void(DenoSource&)> change = [](DenoSource&) {};
    std::string sentence;  // "" when deno is put in place
    std::string extra{};   // one more entry, as stored: the folder's file of that leaf name
  } cases[] = {
      {"deno at package/deno", [](const fs::path& p) { write_file(p / "package/deno", deno_saying("2.5.0"), true); },
       "", [](DenoSource&) {}, ""},
      {"deno at package/bin/deno, not marked executable",
       [](const fs::path& p) { write_file(p / "package/bin/deno", deno_saying("2.5.0")); }, "", [](DenoSource&) {},
       ""},
      {"a wrong integrity",
       [](const fs::path& p) { write_file(p / "package/deno", deno_saying("2.5.0"), true); }, "",
       [](DenoSource& s) {
         s.integrity = "sha512-" + std::string(86, 'A') + "==";
       },
       refusal(sentences::DENO_WRONG_SUM)},
      {"an integrity that is no sha512 one",
       [](const fs::path& p) { write_file(p / "package/deno", deno_saying("2.5.0"), true); }, "",
       [](DenoSource& s) { s.integrity = "sha256-" + s.integrity.substr(7); }, refusal(sentences::DENO_WRONG_SUM)},
      {"a package larger than the limit",
       [](const fs::path& p) { write_file(p / "package/deno", big_deno(), true); },
       "", [](DenoSource& s) { s.max_bytes = 1024; }, refusal(std::string(sentences::DENO_LARGER_THAN) + "1024 bytes")},
      {"a program larger than the unpacking limit",
       [](const fs::path& p) { write_file(p / "package/deno", big_deno(), true); },
       "", [](DenoSource& s) { s.max_program_bytes = 4096; }, refusal(sentences::DENO_NOT_UNPACKED)},
      {"no gzipped tar at all", {}, "this is not a tarball", [](DenoSource&) {},
       refusal(sentences::DENO_NOT_UNPACKED)},
      {"a truncated tarball", {}, "", [](DenoSource&) {}, refusal(sentences::DENO_NOT_UNPACKED)},
      {"deno is a link out of the package",
       [](const fs::path& p) {
         fs::create_directories(p / "package");
         fs::create_symlink("/bin/sh", p / "package/deno");
       },
       "", [](DenoSource&) {}, refusal(sentences::DENO_NOT_UNPACKED)},
      {"a name that climbs out of the package",
       [](const fs::path& p) {
         write_file(p / "package/deno", deno_saying("2.5.0"), true);
         write_file(p / "elsewhere", "x");
       },
       "", [](DenoSource&) {}, refusal(sentences::DENO_NOT_UNPACKED), "package/../elsewhere"},
      {"no deno in the package",
       [](const fs::path& p) { write_file(p / "package/package.json", "{}"); }, "", [](DenoSource&) {},
       refusal(sentences::DENO_NOT_UNPACKED)},
      {"a deno older than 2.3", [](const fs::path& p) { write_file(p / "package/deno", deno_saying("2.2.9"), true); },
       "", [](DenoSource&) {}, refusal(sentences::DENO_TOO_OLD)},
      {"a deno that does not answer its version",
       [](const fs::path& p) { write_file(p / "package/deno", "#!/bin/sh\nexit 1\n", true); }, "",
       [](DenoSource&) {}, refusal(sentences::DENO_TOO_OLD)},
      {"no registry", [](const fs::path& p) { write_file(p / "package/deno", deno_saying("2.5.0"), true); }, "",
       [](DenoSource& s) { s.registry = "http://127.0.0.1:9"; }, refusal(sentences::DENO_UNREACHABLE)},
      {"no package known for this system",
       [](const fs::path& p) { write_file(p / "package/deno", deno_saying("2.5.0"), true); }, "",
       [](DenoSource& s) { s.package.clear(); }, refusal(sentences::DENO_NO_PACKAGE)},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const Registry registry;
    const std::string package = "linux-x64-glibc";
    const fs::path tarball = registry.tarball(package);
    if (test.contents) {
      const TempFolder contents;
      test.contents(contents.path());
      pack(contents.path(), tarball, test.extra);
    } else if (!test.raw.empty()) {
      write_file(tarball, test.raw);
    } else {
      // The first half of a real package: gzip and tar both end too soon.
      const TempFolder contents;
      write_file(contents.path() / "package/deno", deno_saying("2.5.0") + std::string(200 * 1024, '\x01'), true);
      pack(contents.path(), tarball);
      const std::string whole = testing::read_file(tarball);
      write_file(tarball, whole.substr(0, whole.size() / 2));
    }
    DenoSource source{.registry = registry.url(), .package = package, .integrity = integrity_of(tarball)};
    source.version_limit = std::chrono::seconds(20);
    test.change(source);
    const TempFolder home;
    const fs::path runtime = home.path() / "runtime";
    ChildProcesses children;
    const DenoOutcome outcome = add_deno(runtime, source, children);
    EXPECT_EQ(outcome.sentence, test.sentence);
    EXPECT_EQ(outcome.added, test.sentence.empty());
    if (test.sentence.empty()) {
      EXPECT_EQ(outcome.version, "2.5.0");
      EXPECT_EQ(outcome.deno, runtime / "deno");
      EXPECT_EQ(names_in(runtime), std::set<std::string>{"deno"});
      struct stat info {};
      ASSERT_EQ(::stat((runtime / "deno").c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0755u);
    } else {
      EXPECT_TRUE(names_in(runtime).empty()) << *names_in(runtime).begin();
    }
  }
}

// A deno already in the runtime folder stays when a fetch is refused.
TEST(DenoFetch, ARefusalLeavesTheRuntimeFolderAsItWas) {
  const TempFolder home;
  const fs::path runtime = home.path() / "runtime";
  write_file(runtime / "deno", "old", true);
  write_file(runtime / "yt-dlp", "engine", true);
  ChildProcesses children;
  const DenoOutcome outcome = add_deno(
      runtime, {.registry = "http://127.0.0.1:9", .package = "linux-x64-glibc", .integrity = "sha512-x"}, children);
  EXPECT_FALSE(outcome.added);
  EXPECT_EQ(names_in(runtime), (std::set<std::string>{"deno", "yt-dlp"}));
  EXPECT_EQ(testing::read_file(runtime / "deno"), "old");
}

TEST(DenoFetch, ReadsOnlySha512Integrities) {
  const struct {
    std::string integrity;
    std::string hex;  // "" when refused
  } cases[] = {
      {"sha512-" + std::string(86, 'A') + "==", std::string(128, '0')},
      {"sha512-" + std::string(86, '/') + "==", std::string(128, 'f')},
      {"sha512-" + std::string(86, 'A') + "=", ""},
      {"sha512-" + std::string(88, 'A'), ""},
      {"sha256-" + std::string(86, 'A') + "==", ""},
      {std::string(86, 'A') + "==", ""},
      {"sha512-" + std::string(85, 'A') + "*==", ""},
      {"", ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.integrity);
    EXPECT_EQ(integrity_sha512(test.integrity), test.hex);
  }
}

// The set-up script fetches the same release with the same integrities.
TEST(DenoFetch, PinsAgreeWithTheSetUpScript) {
  const std::string script = testing::read_file(fs::path(QUORVANE_SUPPORT_DIR) / ".." / ".." / "scripts" /
                                                "update_engine.sh");
  ASSERT_FALSE(script.empty());
  EXPECT_NE(script.find("\nDENO_VERSION=" + std::string(DENO_VERSION) + "\n"), std::string::npos);
  std::map<std::string, std::string> scripted;  // package -> integrity
  static const std::regex PIN(R"(deno_package=([a-z0-9-]+)\n\s*deno_integrity=(sha512-[A-Za-z0-9+/=]+))");
  for (std::sregex_iterator match(script.begin(), script.end(), PIN), end; match != end; ++match) {
    scripted[(*match)[1].str()] = (*match)[2].str();
  }
  std::map<std::string, std::string> pinned;
  for (const DenoPin& pin : deno_pins()) {
    EXPECT_EQ(integrity_sha512(pin.integrity).size(), 128u) << pin.package;
    pinned[std::string(pin.package)] = std::string(pin.integrity);
  }
  EXPECT_EQ(pinned, scripted);
  EXPECT_EQ(scripted.size(), 4u);
}

}  // namespace
}  // namespace quorvane
