#include "engine/engine_profile.h"

#include <atomic>
#include <charconv>
#include <memory>
#include <thread>
#include <vector>

#include "engine/verbose_header.h"
#include "processes/child_process.h"

namespace quorvane {
namespace {

// The dot-separated whole numbers of `text`; nothing when any part is not one.
std::optional<std::vector<long>> numbers_of(std::string_view text) {
  std::vector<long> numbers;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    long value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    numbers.push_back(value);
    if (dot == std::string_view::npos) return numbers;
    text.remove_prefix(dot + 1);
  }
}

// True when `version` ("2026.08.19", a nightly's "2026.08.19.232744", or a
// runtime's "2.9.6") is `minimum` or newer; false for text that is no version.
bool version_at_least(std::string_view version, std::string_view minimum) {
  const auto have = numbers_of(version), want = numbers_of(minimum);
  return have && want && *have >= *want;
}

// The first line of what `program --version` prints, or "".
std::string version_output(ChildProcesses& children, const std::filesystem::path& program) {
  try {
    ChildOutput output;
    output.max_collected = 4096;
    output.time_limit = std::chrono::seconds(10);
    const ChildResult result = children.run({program.string(), "--version"}, output);
    if (result.exit_status != 0) return "";
    return result.output.substr(0, result.output.find('\n'));
  } catch (const std::exception&) {
    return "";  // not startable: the same as unknown, which the page reports
  }
}

// What the engine's verbose header says. A header is printed before the
// engine finds it has no link (and exits 2); it is ended once the libraries'
// line is read, since the rest costs time (it starts the runtimes it finds).
// `answered` is false when it could not be started or ran out of time.
struct HeaderRun {
  VerboseHeader header;
  bool answered = false;
};

HeaderRun verbose_header(ChildProcesses& children, const std::filesystem::path& engine) {
  HeaderRun run;
  std::atomic<bool> enough{false};
  try {
    ChildOutput output;
    output.max_collected = 4096;
    output.on_error_line = [&](std::string_view line) {
      run.header.take_line(line);
      if (run.header.complete()) enough = true;
    };
    output.stop = &enough;
    // Generous: a build without lazily loaded extractors imports all of them
    // for the header, several seconds on a busy machine.
    output.time_limit = std::chrono::seconds(30);
    run.answered = children.run({engine.string(), "--ignore-config", "-v"}, output).stopped_by != ChildLimit::Time;
  } catch (const std::exception&) {
    // Not startable, or the application is stopping: nothing learnt.
  }
  return run;
}

}  // namespace

bool EngineProfile::takes_js_runtimes() const { return version_at_least(version, "2025.11.12"); }
bool EngineProfile::ends_postprocess_lines() const { return version_at_least(version, "2023.06.21"); }

bool EngineProfile::takes_no_update() const { return version_at_least(version, "2023.03.04"); }
bool EngineProfile::is_up_to_date() const { return version_at_least(version, MINIMUM_ENGINE_VERSION); }

std::optional<ChallengeSolver> EngineProfile::challenge_solver() const {
  if (!takes_js_runtimes() || !js_runtime) return std::nullopt;
  return bundles_solver ? ChallengeSolver::Bundled : ChallengeSolver::Fetched;
}

bool EngineProfile::is_ready_for_youtube() const { return is_up_to_date() && challenge_solver().has_value(); }

std::string runtime_version(std::string_view version_output) {
  std::string_view line = version_output.substr(0, version_output.find('\n'));
  if (line.starts_with("deno ")) line.remove_prefix(5);
  if (line.starts_with('v')) line.remove_prefix(1);
  line = line.substr(0, line.find(' '));
  return numbers_of(line) ? std::string(line) : "";
}

std::optional<JsRuntime> choose_js_runtime(const std::optional<std::filesystem::path>& deno,
                                           std::string_view deno_version_output,
                                           const std::optional<std::filesystem::path>& node,
                                           std::string_view node_version_output) {
  if (deno) {
    const std::string version = runtime_version(deno_version_output);
    if (version_at_least(version, "2.3")) return JsRuntime{"deno", *deno, version};
  }
  if (node) {
    const std::string version = runtime_version(node_version_output);
    if (version_at_least(version, "22")) return JsRuntime{"node", *node, version};
  }
  return std::nullopt;
}

EngineProfile probe_engine(const RuntimeComponents& found, ChildProcesses& children) {
  EngineProfile profile;
  const HeaderRun header = verbose_header(children, found.engine);
  std::string version = header.header.version();
  // An engine without a header Quorvane can read may still say its version.
  if (!numbers_of(version) && header.answered) version = version_output(children, found.engine);
  if (numbers_of(version)) profile.version = version;
  // Not known to carry the solver: told to fetch it, which costs nothing
  // when it does carry it (its own package comes first).
  profile.bundles_solver = header.header.bundles_solver().value_or(false);
  // node is asked only when deno will not do.
  if (found.deno) {
    profile.js_runtime = choose_js_runtime(found.deno, version_output(children, *found.deno), std::nullopt, "");
  }
  if (!profile.js_runtime && found.node) {
    profile.js_runtime = choose_js_runtime(std::nullopt, "", found.node, version_output(children, *found.node));
  }
  return profile;
}

std::shared_future<EngineProfile> probe_engine_in_background(RuntimeComponents found, ChildProcesses& children) {
  auto promise = std::make_shared<std::promise<EngineProfile>>();
  std::shared_future<EngineProfile> profile = promise->get_future().share();
  // Detached: nothing waits for it at exit, and the process may end while it runs.
  std::thread([promise, found = std::move(found), &children] {
    promise->set_value(probe_engine(found, children));
  }).detach();
  return profile;
}

}  // namespace quorvane
