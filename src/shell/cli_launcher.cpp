#include "shell/cli_launcher.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "api/download_folder_choice.h"
#include "processes/desktop_open.h"
#include "shell/app_context.h"
#include "shell/command_line.h"
#include "shell/process_exit.h"
#include "shell/server_start.h"
#include "webserver/http/http_server.h"

namespace quorvane {
namespace {

std::atomic<http::HttpServer*> serving{nullptr};
volatile sig_atomic_t interrupted = 0;

// Sets the flag before it looks for the server, so a signal that comes while `serving` is still
// null is not lost: the main thread tests the flag before serve_forever.
extern "C" void on_stop_signal(int) {
  interrupted = 1;
  if (http::HttpServer* server = serving.load()) server->request_stop();
}

void install_signal_handlers() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a closed connection is an error return, not death
}

}  // namespace

void run_command_line_launcher(AppContext& context, int argc, const char* const argv[]) {
  const CommandLineOutcome parsed = parse_command_line(argc, argv, std::cout, std::cerr);
  if (!parsed.options) {
    std::cout.flush();
    finish_process(parsed.exit_status);
  }
  const CommandLine& options = *parsed.options;

  context.services.downloads.set_max_running(options.max_downloads);
  // Before the first answer, so that none offers an update.
  if (options.no_engine_update) context.services.engine_updates.turn_off();
  install_signal_handlers();
  const std::unique_ptr<http::HttpServer> server = start_server(context, options.port);
  serving.store(server.get());

  // With --port 0 the system picks the port; show the one that works.
  const std::string url = "http://127.0.0.1:" + std::to_string(server->port());
  // The folder chosen in the page, if any, as the page itself says.
  const std::filesystem::path folder =
      current_download_folder(context.services.settings.current(), context.locations);
  std::printf("Quorvane is ready at %s\nFiles save to %s\nPress Control-C to stop.\n", url.c_str(),
              folder.c_str());
  std::fflush(stdout);
  if (!options.no_engine_update) start_engine_updates(context);

  if (!options.no_open) {
    std::thread([url] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      try {
        open_in_browser(url);
      } catch (const std::exception&) {
        // No browser to open is no reason to stop: the address is on screen.
      }
    }).detach();
  }

  int status = 0;
  if (!interrupted) {  // Control-C before serving began needs no loop
    try {
      server->serve_forever();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "Quorvane stopped serving: %s\n", error.what());
      status = 1;
    }
  }
  serving.store(nullptr);
  if (interrupted) std::printf("\nQuorvane stopped.\n");
  server->close();
  finish_process(status);
}

}  // namespace quorvane
