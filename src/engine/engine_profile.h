#pragma once
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <string_view>

#include "engine/runtime_components.h"

namespace quorvane {

class ChildProcesses;

// The oldest engine release that YouTube still serves, as far as Quorvane knows.
inline constexpr std::string_view MINIMUM_ENGINE_VERSION = "2026.08.19";

// A JavaScript runtime the engine can use for YouTube's challenges.
struct JsRuntime {
  std::string name;  // "deno" or "node", as the engine's --js-runtimes names it
  std::filesystem::path path;
  std::string version;  // "2.9.6"
};

// Where the engine gets the scripts that solve YouTube's challenges.
enum class ChallengeSolver {
  Bundled,  // its own package carries them (the official release files do)
  // It lacks them and is told to fetch them from its own release the first
  // time a video needs them, then keeps them in its cache. Whether that fetch
  // has happened, or will work, is not known here.
  Fetched,
};

// What the installed engine is, learnt once from its verbose header.
struct EngineProfile {
  std::string version;  // "2026.08.19"; empty when it could not be learnt
  std::optional<JsRuntime> js_runtime;
  // Its header lists the solver among its optional libraries. A profile made
  // without looking is taken to be of an official release, which has it.
  bool bundles_solver = true;

  // From 2025.11.12 the engine takes --js-runtimes and --remote-components.
  bool takes_js_runtimes() const;
  // From 2023.06.21 the engine ends a post-processing progress line itself.
  bool ends_postprocess_lines() const;
  // Known to take --no-update (2023.03.04, Debian's, already does): Quorvane
  // keeps the engine current itself, and an old engine's warning about it
  // would only add to its output.
  bool takes_no_update() const;
  // Not older than MINIMUM_ENGINE_VERSION.
  bool is_up_to_date() const;
  // How it solves YouTube's challenges; nothing when it cannot: too old for
  // the solver, or no JavaScript runtime to run it with.
  std::optional<ChallengeSolver> challenge_solver() const;
  // Up to date and able to solve YouTube's challenges: what the page is told.
  bool is_ready_for_youtube() const;
};

// The version in the first line of `deno --version` ("deno 2.9.6 (stable, ...)")
// or `node --version` ("v22.3.0"); empty when there is none.
std::string runtime_version(std::string_view version_output);

// The runtime the engine should use: deno 2.3 or newer, else node 22 or newer
// (each found at its path, `--version` output given); nothing when neither.
std::optional<JsRuntime> choose_js_runtime(const std::optional<std::filesystem::path>& deno,
                                           std::string_view deno_version_output,
                                           const std::optional<std::filesystem::path>& node,
                                           std::string_view node_version_output);

// Runs the engine with -v for its verbose header (its version and optional
// libraries; an engine that prints none is asked --version), and the runtimes
// found with --version, among `children` (a few tenths of a second with an
// official release; call it off the path to the first answer).
// Never throws: what cannot be learnt stays empty.
EngineProfile probe_engine(const RuntimeComponents& found, ChildProcesses& children);

// probe_engine on a detached thread of its own; the profile once it is known.
// The thread uses its own copy of `found`, and `children`, which must
// therefore never be destroyed.
std::shared_future<EngineProfile> probe_engine_in_background(RuntimeComponents found, ChildProcesses& children);

}  // namespace quorvane
