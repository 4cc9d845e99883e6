#include "engine_update/deno_fetch.h"

#include <openssl/evp.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "common/sentences.h"
#include "engine/engine_profile.h"
#include "engine_update/engine_version.h"
#include "engine_update/file_digest.h"
#include "engine_update/package_program.h"
#include "engine_update/release_fetch.h"
#include "engine_update/work_folder.h"
#include "processes/child_process.h"

namespace quorvane {
namespace fs = std::filesystem;
namespace {

constexpr DenoPin PINS[] = {
    {"Linux-x86_64", "linux-x64-glibc",
     "sha512-3md4TKLCuzsLDmfOoC5KN7NAZaxSVkMgm64vg6foD00JBADCpYS2/5QqXfzgnP5ZQz3iLP9vBQJtEgc116OAoQ=="},
    {"Linux-aarch64", "linux-arm64-glibc",
     "sha512-poqhoH9B3nYloigEMPT5t8HY+wBeiuea1An5Q7fqgJzP0SYmWsoS/oUnWO/pEiA4ofzIBy1Elt/in58xKtxEoQ=="},
    {"Linux-arm64", "linux-arm64-glibc",
     "sha512-poqhoH9B3nYloigEMPT5t8HY+wBeiuea1An5Q7fqgJzP0SYmWsoS/oUnWO/pEiA4ofzIBy1Elt/in58xKtxEoQ=="},
    {"Darwin-arm64", "darwin-arm64",
     "sha512-V8uO1Aolrl/yvdMb5lOtgtigs8YuZBjrOrgviVMiYkQ0swymFfzkae1wZak4Xi24t7vf7d/eiMb/7ryjjVm+tg=="},
    {"Darwin-x86_64", "darwin-x64",
     "sha512-tPi3CWPRdjW1MaWlvWjORE7Ass5SADdWdj1BF1Q1PEdzi+5u/mC5YhmZzniMiPr81PpaFeqjXaLAsfb8lFsZ0Q=="},
};

std::string environment_or(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

// The version `deno --version` gives within `limit`; "" otherwise.
std::string deno_version(const fs::path& deno, std::chrono::seconds limit, ChildProcesses& children) {
  ChildOutput output;
  output.max_collected = 4096;
  output.time_limit = limit;
  try {
    const ChildResult result = children.run({deno.string(), "--version"}, output);
    if (result.exit_status != 0 || result.stopped_by != ChildLimit::None) return "";
    return runtime_version(result.output);
  } catch (const std::system_error&) {
    return "";  // not startable: it does not run here
  }
}

}  // namespace

std::span<const DenoPin> deno_pins() { return PINS; }

DenoSource deno_source_from_environment() {
  DenoSource source;
  source.registry = environment_or("QUORVANE_NPM_REGISTRY", source.registry);
  struct utsname names {};
  if (::uname(&names) == 0) {
    const std::string system = std::string(names.sysname) + "-" + names.machine;
    for (const DenoPin& pin : PINS) {
      if (pin.system == system) {
        source.package = pin.package;
        source.integrity = pin.integrity;
        break;
      }
    }
  }
  if (environment_or("QUORVANE_TEST_SEAMS", "") == "1") {
    source.integrity = environment_or("QUORVANE_DENO_INTEGRITY", source.integrity);
  }
  const std::string seconds = environment_or("QUORVANE_ENGINE_VERSION_SECONDS", "");
  if (!seconds.empty() && seconds.size() <= 4 && seconds.find_first_not_of("0123456789") == std::string::npos) {
    source.version_limit = std::chrono::seconds(std::stoi(seconds));
  }
  return source;
}

std::string integrity_sha512(std::string_view integrity) {
  constexpr std::string_view PREFIX = "sha512-";
  if (!integrity.starts_with(PREFIX) || integrity.size() != PREFIX.size() + 88) return "";
  const std::string_view encoded = integrity.substr(PREFIX.size());
  unsigned char digest[66];  // 88 base64 characters decode to 66 bytes, the last two padding
  if (EVP_DecodeBlock(digest, reinterpret_cast<const unsigned char*>(encoded.data()), 88) != 66 ||
      !encoded.ends_with("==")) {
    return "";
  }
  return hex_text(digest, 64);
}

DenoOutcome add_deno(const fs::path& runtime_folder, const DenoSource& source, ChildProcesses& children) {
  DenoOutcome outcome;
  const auto refuse = [&](std::string why) {
    outcome.sentence = why + std::string(sentences::DENO_FEWER);
    return outcome;
  };
  if (source.package.empty()) return refuse(std::string(sentences::DENO_NO_PACKAGE));
  std::optional<WorkFolder> work;
  try {
    work.emplace(runtime_folder, ".deno.");
  } catch (const fs::filesystem_error&) {
    return refuse(std::string(sentences::DENO_NOT_PLACED));
  }
  const fs::path package = work->path() / "deno.tgz";
  const std::string url = source.registry + "/@deno/" + source.package + "/-/" + source.package + "-" +
                          std::string(DENO_VERSION) + ".tgz";
  switch (fetch_to_file(url, package, {source.max_bytes, source.fetch_limit}).outcome) {
    case FetchOutcome::Unreachable:
      return refuse(std::string(sentences::DENO_UNREACHABLE));
    case FetchOutcome::TooLarge:
      return refuse(std::string(sentences::DENO_LARGER_THAN) + size_text(source.max_bytes));
    case FetchOutcome::Fetched:
      break;
  }
  const std::string expected = integrity_sha512(source.integrity);
  if (expected.empty() || file_sha512(package) != expected) return refuse(std::string(sentences::DENO_WRONG_SUM));
  // npm packages hold their files under "package/".
  const fs::path program = work->path() / "deno";
  try {
    unpack_package_program(package, {"package/deno", "package/bin/deno"}, program, source.max_program_bytes);
  } catch (const UnpackError&) {
    return refuse(std::string(sentences::DENO_NOT_UNPACKED));
  }
  const std::string version = deno_version(program, source.version_limit, children);
  if (!engine_version_at_least(version, "2.3")) return refuse(std::string(sentences::DENO_TOO_OLD));
  const fs::path placed = runtime_folder / "deno";
  std::error_code error;
  fs::rename(program, placed, error);
  if (error) return refuse(std::string(sentences::DENO_NOT_PLACED));
  outcome.added = true;
  outcome.version = version;
  outcome.deno = placed;
  return outcome;
}

}  // namespace quorvane
