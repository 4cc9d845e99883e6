// The desktop launcher: the server on a port the system picks, on a
// background thread, and the front-end in a native window. Closing the window
// (after asking, while downloads run) stops the server and ends the process.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/startup_alert.h"
#include "app/window.h"
#include "common/thread_name.h"
#include "shell/app_context.h"
#include "shell/process_exit.h"
#include "shell/quit_question.h"
#include "shell/server_start.h"
#include "shell/startup_failure.h"
#include "webserver/http/http_server.h"

namespace {

using quorvane::http::HttpServer;

HttpServer* server = nullptr;
std::thread* server_thread = nullptr;

// The window's closed event: stop the serving loop, wait for it, close the socket.
void stop_server() {
  server->request_stop();
  server_thread->join();
  server->close();
}

}  // namespace

int main() {
  // Started from Finder or a launcher entry, nobody reads standard output.
  quorvane::show_startup_failures_in(quorvane::show_startup_alert);
  quorvane::AppContext& context = quorvane::create_app_context();
  std::signal(SIGPIPE, SIG_IGN);  // a closed connection is an error return, not death
  // Never destroyed: connection threads may outlive the window.
  server = quorvane::start_server(context, 0).release();
  const std::string url = "http://127.0.0.1:" + std::to_string(server->port());
  quorvane::start_engine_updates(context);
  server_thread = new std::thread([] {
    quorvane::name_this_thread("quorvane-server");
    try {
      server->serve_forever();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "Quorvane stopped serving: %s\n", error.what());
    }
  });

  try {
    const auto window = quorvane::create_window({
        .title = "Quorvane",
        .url = url,
        .sizes = {.width = 1420, .height = 920, .min_width = 880, .min_height = 640},
        .background = "#050505",
        .light_background = "#f4f4f6",
        .text_selection = false,
        .private_mode = true,
        .icon = (context.locations.PROJECT_ROOT / "web" / "icons" / "logo.svg").string(),
        .place_file = context.locations.SUPPORT_DIR / "window.json",
    });
    // The server's own job table, not the page: it counts what closing would stop.
    const quorvane::JobTable& jobs = context.services.jobs;
    window->ask_before_closing([&jobs] { return quorvane::quit_question(quorvane::unfinished_downloads(jobs)); });
    window->on_closed(stop_server);
    window->run();
  } catch (const std::exception& error) {
    quorvane::fail_to_start(error.what());
  }
  quorvane::finish_process(0);
}
