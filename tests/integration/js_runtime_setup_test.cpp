// The run set-up on a Debian machine without npm, node or deno: it asks apt
// for what fetching deno needs (no npm), then fetches deno's npm package from
// a registry served on 127.0.0.1 and puts the binary in the runtime folder
// only once it matches the pinned integrity and says a version new enough.
// Each refusal, and a missing registry, is one line; nothing is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/locations.h"
#include "support/server_process.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;
using Environment = std::map<std::string, std::string>;

const std::string FEWER = "; the engine will offer fewer YouTube formats.";

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  return {std::istream_iterator<std::string>(in), {}};
}

// PATH for a fresh machine: stand-ins for the package tools first, then links
// to the system's programs without any JavaScript runtime or npm.
std::string fresh_machine_path(const TempFolder& folder) {
  const fs::path standins = folder.path() / "standins", system = folder.path() / "system";
  // apt-get records each call; dpkg-query knows no package; sudo runs its command.
  write_file(standins / "apt-get", "#!/bin/sh\necho \"$*\" >> \"$QUORVANE_APT_LOG\"\n", true);
  write_file(standins / "dpkg-query", "#!/bin/sh\nexit 1\n", true);
  write_file(standins / "sudo", "#!/bin/sh\nexec \"$@\"\n", true);
  const std::set<std::string> hidden = {"npm", "npx", "node", "nodejs", "corepack", "deno", "apt-get", "dpkg-query", "sudo"};
  fs::create_directories(system);
  for (const auto& entry : fs::directory_iterator("/usr/bin")) {
    if (!hidden.contains(entry.path().filename().string())) fs::create_symlink(entry.path(), system / entry.path().filename());
  }
  return standins.string() + ":" + system.string();
}

// A package as the npm registry serves it: a tarball whose files are under
// "package/", here a deno that says `says` and leaves `mark` when run.
void write_package(const fs::path& tarball, const std::string& says, const fs::path& mark) {
  const TempFolder contents;
  write_file(contents.path() / "package/deno", "#!/bin/sh\ntouch '" + mark.string() + "'\necho '" + says + "'\n", true);
  write_file(contents.path() / "package/package.json", R"({"name": "@deno/linux-x64-glibc", "version": "2.9.6"})");
  fs::create_directories(tarball.parent_path());
  TestProcess tar({"-czf", tarball.string(), "-C", contents.path().string(), "package"}, {{"PATH", "/usr/bin:/bin"}},
                  "/bin/tar");
  ASSERT_EQ(tar.wait(), 0) << tar.err();
}

// npm's integrity of `file`: "sha512-" and the digest in base64.
std::string integrity_of(const fs::path& file) {
  TestProcess digest({"-c",
                      "import base64, hashlib, sys; "
                      "print('sha512-' + base64.b64encode(hashlib.sha512(open(sys.argv[1], 'rb').read()).digest()).decode())",
                      file.string()},
                     {{"PATH", "/usr/bin:/bin"}}, "/usr/bin/python3");
  EXPECT_EQ(digest.wait(), 0) << digest.err();
  return digest.out().substr(0, digest.out().find('\n'));
}

TEST(JsRuntimeSetUp, AFreshLinuxMachineGetsACheckedDenoWithoutNpm) {
  const TempFolder machine;
  const std::string path = fresh_machine_path(machine);
  // The registry: deno's package for either Linux processor, the same stand-in.
  const TempFolder registry;
  TestProcess server({std::string(QUORVANE_SUPPORT_DIR) + "/media_server.py", registry.path().string()},
                     {{"PATH", "/usr/bin:/bin"}}, "/usr/bin/python3");
  const auto port = server.read_line();
  ASSERT_TRUE(port) << server.err();
  const std::string served = "http://127.0.0.1:" + *port;
  const std::vector<fs::path> packages = {registry.path() / "@deno/linux-x64-glibc/-/linux-x64-glibc-2.9.6.tgz",
                                          registry.path() / "@deno/linux-arm64-glibc/-/linux-arm64-glibc-2.9.6.tgz"};
  const TempFolder scratch;
  const fs::path mark = scratch.path() / "ran";

  const struct {
    const char* name;
    std::string says;         // the packaged deno's --version
    bool pinned;              // the package is the one the integrity names
    bool reachable;
    bool deno_installed;      // before the set-up
    std::string last_line;    // "" when the set-up says nothing of deno
    bool may_run;             // the fetched program may have been run
  } cases[] = {
      {"the pinned package", "deno 2.9.6 (stable, release, x86_64-unknown-linux-gnu)", true, true, false,
       "Installed deno 2.9.6 for the engine's YouTube support.", true},
      {"another package", "deno 2.9.6 (stable)", false, true, false,
       "The deno package did not match its pinned checksum" + FEWER, false},
      {"no registry", "deno 2.9.6 (stable)", true, false, false,
       "Quorvane could not reach the npm registry to fetch deno" + FEWER, false},
      {"a deno too old", "deno 2.2.0 (stable)", true, true, false,
       "The deno package does not run here as deno 2.3 or newer" + FEWER, true},
      {"deno there already", "deno 2.9.6 (stable)", true, true, true, "", false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    fs::remove(mark);
    for (const fs::path& package : packages) write_package(package, test.says, mark);
    const TempFolder other;
    write_file(other.path() / "other.tgz", "not the pinned package");
    const TempFolder home;
    const fs::path runtime = compute_locations({}, home.path()).RUNTIME_DIR;
    write_file(runtime / "yt-dlp", "#!/bin/sh\necho 2026.08.19\n", true);  // current: no engine to fetch
    const std::string installed_deno = "#!/bin/sh\necho 'deno 2.5.0 (stable)'\n";
    if (test.deno_installed) write_file(runtime / "deno", installed_deno, true);
    const fs::path apt_log = home.path() / "apt.log";

    TestProcess setup({std::string(QUORVANE_SUPPORT_DIR) + "/../../scripts/install_dependencies.sh", "run"},
                      {{"HOME", home.path().string()},
                       {"PATH", path},
                       {"QUORVANE_APT_LOG", apt_log.string()},
                       {"QUORVANE_NPM_REGISTRY", test.reachable ? served : "http://127.0.0.1:9"},
                       {"QUORVANE_DENO_INTEGRITY", integrity_of(test.pinned ? packages[0] : other.path() / "other.tgz")}},
                      "/bin/bash");
    ASSERT_EQ(setup.wait(std::chrono::seconds(120)), 0) << setup.err();

    // apt was asked for what the fetch needs, and for no npm.
    const std::string apt = read_file(apt_log);
    const auto install = apt.find("install ");
    ASSERT_NE(install, std::string::npos) << apt;
    const std::vector<std::string> asked = words_of(apt.substr(install));
    for (const char* needed : {"curl", "ca-certificates", "tar", "gzip"}) {
      EXPECT_NE(std::find(asked.begin(), asked.end(), needed), asked.end()) << needed << " in: " << apt;
    }
    for (const char* unwanted : {"npm", "nodejs"}) {
      EXPECT_EQ(std::find(asked.begin(), asked.end(), unwanted), asked.end()) << unwanted << " in: " << apt;
    }

    // One line of deno, the last, or none.
    const std::string out = setup.out();
    int deno_lines = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) deno_lines += line.find("deno") != std::string::npos;
    EXPECT_EQ(deno_lines, test.last_line.empty() ? 0 : 1) << out;
    if (!test.last_line.empty()) {
      EXPECT_TRUE(out.ends_with(test.last_line + "\n")) << out;
    }
    if (!test.may_run) {
      EXPECT_FALSE(fs::exists(mark)) << "a package that was refused ran";
    }
    const bool installs = test.last_line.starts_with("Installed");
    if (installs) {
      TestProcess deno({"--version"}, {{"PATH", "/usr/bin:/bin"}}, (runtime / "deno").string());
      EXPECT_EQ(deno.wait(), 0);
      EXPECT_EQ(deno.out(), test.says + "\n");
    } else if (test.deno_installed) {
      EXPECT_EQ(read_file(runtime / "deno"), installed_deno);
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(runtime / "deno")));
    }
    for (const auto& entry : fs::directory_iterator(runtime)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".deno")) << entry.path();
    }
  }
}

}  // namespace
}  // namespace quorvane::testing
