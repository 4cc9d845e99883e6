#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvane {

class ChildProcesses;

// The release of deno Quorvane fetches, and npm's lock-file integrity of
// each system's package of it. scripts/update_engine.sh pins the same
// (a test checks they agree).
inline constexpr std::string_view DENO_VERSION = "2.9.6";
struct DenoPin {
  std::string_view system;   // `uname -s`-`uname -m`
  std::string_view package;  // under @deno/ on the registry
  std::string_view integrity;
};
std::span<const DenoPin> deno_pins();

// Where deno comes from and the limits its checks keep.
struct DenoSource {
  std::string registry = "https://registry.npmjs.org";
  std::string package;    // "" when Quorvane knows none for this system
  std::string integrity;  // "sha512-" and the base64 digest
  std::uint64_t max_bytes = 200ull * 1024 * 1024;  // the package is about 40 MB
  std::uint64_t max_program_bytes = 512ull * 1024 * 1024;
  std::chrono::seconds fetch_limit{300};
  std::chrono::seconds version_limit{20};
};

// This system's package, from the registry QUORVANE_NPM_REGISTRY names
// (tests serve one), with the version limit of the engine's checks
// (QUORVANE_ENGINE_VERSION_SECONDS). The pinned integrity is replaced by
// QUORVANE_DENO_INTEGRITY only when QUORVANE_TEST_SEAMS is "1".
DenoSource deno_source_from_environment();

// The SHA-512 an integrity names, in hex; "" when it is no sha512 one.
std::string integrity_sha512(std::string_view integrity);

struct DenoOutcome {
  bool added = false;
  std::string sentence;  // refused: the one sentence that says why
  std::string version;   // added: the version it answered
  std::filesystem::path deno{};  // added: where it now is
};

// Fetches `source`'s package (bounded as it arrives), and puts its deno in
// `runtime_folder` only once the package's SHA-512 is the pinned one and the
// program answers --version in time with 2.3 or newer. A refusal leaves
// nothing behind. Children run among `children`; any thread, blocking for as
// long as the fetch takes. Throws StoppingError once `children` stop.
DenoOutcome add_deno(const std::filesystem::path& runtime_folder, const DenoSource& source,
                     ChildProcesses& children);

}  // namespace quorvane
