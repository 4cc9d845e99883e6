#include "media/engine/engine_profile.h"

#include <charconv>
#include <memory>
#include <thread>
#include <vector>

#include "common/child_process.h"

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

}  // namespace

bool EngineProfile::takes_js_runtimes() const { return version_at_least(version, "2025.11.12"); }
bool EngineProfile::ends_postprocess_lines() const { return version_at_least(version, "2023.06.21"); }

bool EngineProfile::takes_no_update() const { return version_at_least(version, "2023.03.04"); }
bool EngineProfile::is_up_to_date() const { return version_at_least(version, MINIMUM_ENGINE_VERSION); }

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
  const std::string engine_line = version_output(children, found.engine);
  if (numbers_of(engine_line)) profile.version = engine_line;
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
