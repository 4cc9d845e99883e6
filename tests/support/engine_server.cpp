/*
 * Runs a server in its own home folder, with the chosen engine pointed at the test's media through
 * environment variables. The same variables name a log in that folder, which is read back later as
 * the list of engine calls.
 */
#include "support/engine_server.h"

#include <fstream>

#include "support/current_engine.h"

namespace quorvane::testing {

namespace fs = std::filesystem;

std::unique_ptr<EngineServer> EngineServer::start(const std::string& engine, const LocalMedia& media) {
  return start(engine, media.url_template());
}

std::unique_ptr<EngineServer> EngineServer::start(const std::string& engine, const std::string& media_template) {
  const auto current = current_engine_file();
  // Any name other than "current" goes on with the default set-up, even when the current engine's
  // file is absent.
  if (engine == "current" && !current) return nullptr;
  auto started = std::unique_ptr<EngineServer>(new EngineServer());
  std::map<std::string, std::string> environment = {
      {"QUORVANE_TEST_MEDIA_URL", media_template},
      {"QUORVANE_ENGINE_LOG", (started->home_.path() / "engine.log").string()}};
  if (engine == "current") {
    fs::create_directories(started->runtime());
    fs::create_symlink(support_bin() / "yt-dlp", started->runtime() / "yt-dlp");
    if (const auto deno = test_deno()) fs::create_symlink(*deno, started->runtime() / "deno");
    environment.insert({{"PATH", "/usr/bin:/bin"}, {"QUORVANE_REAL_ENGINE", current->string()}});
  }
  // Comes last, so the links and variables are in place before the server is created.
  started->server_.emplace(started->home_.path(), std::vector<std::string>{}, environment);
  return started;
}

std::vector<Json> EngineServer::engine_calls() const {
  std::vector<Json> calls;
  std::ifstream log(home_.path() / "engine.log");
  // Each line must be one whole JSON value; a log not yet written gives an empty list.
  for (std::string line; std::getline(log, line);) calls.push_back(Json::parse(line));
  return calls;
}

}  // namespace quorvane::testing
