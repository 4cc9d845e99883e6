#include "support/engine_gate.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace quorvane::testing {
namespace fs = std::filesystem;
namespace {

void touch(const fs::path& file) {
  std::ofstream out(file);
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

EngineGate::~EngineGate() {
  try {
    open();
  } catch (...) {
    // The folder goes next: a stand-in that finds it gone goes on as well.
  }
}

std::pair<std::string, std::string> EngineGate::setting() const {
  return {"QUORVANE_ENGINE_EVENT_GATE", folder_.path().string()};
}

std::optional<EngineGate::Step> EngineGate::waiting() {
  // Oldest first, so that two engines' steps come in the order they were held.
  std::vector<std::pair<fs::file_time_type, std::string>> held;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder_.path(), error)) {
    if (entry.path().extension() != ".step") continue;
    const std::string name = entry.path().stem().string();
    if (handed_out_.contains(name)) continue;
    const auto written = fs::last_write_time(entry.path(), error);
    if (!error) held.emplace_back(written, name);
  }
  if (held.empty()) return std::nullopt;
  const std::string name = std::min_element(held.begin(), held.end())->second;
  // The stand-in renames a step into place whole: once there it is complete.
  std::ifstream in(folder_.path() / (name + ".step"), std::ios::binary);
  std::ostringstream line;
  line << in.rdbuf();
  handed_out_.insert(name);
  return Step{name, line.str()};
}

std::optional<EngineGate::Step> EngineGate::next(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (auto step = waiting()) return step;
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void EngineGate::release(const Step& step) { touch(folder_.path() / (step.name + ".go")); }

void EngineGate::open() { touch(folder_.path() / "open"); }

}  // namespace quorvane::testing
