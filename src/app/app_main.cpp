// The desktop launcher: the server on a port the system picks, on a
// background thread, and the front-end in a native window. Closing the window
// (after asking, while downloads run) stops the server and ends the process.
// It is the only one for its home folder: a later start (quorvane-app, or
// quorvane-app LINK) brings the running window forward, hands it the link,
// and ends.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/startup_alert.h"
#include "app/window.h"
#include "common/locations.h"
#include "common/sentences.h"
#include "common/thread_name.h"
#include "shell/app_context.h"
#include "shell/instance_files.h"
#include "shell/process_exit.h"
#include "shell/quit_question.h"
#include "shell/server_start.h"
#include "shell/single_instance.h"
#include "shell/startup_failure.h"
#include "webserver/http/http_server.h"

namespace {

using quorvane::http::HttpServer;

HttpServer* server = nullptr;
std::thread* server_thread = nullptr;
quorvane::FirstInstance* instance = nullptr;  // none when this start could not listen

// How long a later start waits for one that holds the lock but does not
// listen: one still starting, or one ending (stopping its downloads), after
// which the later start runs itself.
constexpr std::chrono::seconds HAND_OVER_PATIENCE(30);

// The window's closed event: no more hand-overs, then stop the serving loop,
// wait for it, close the socket.
void stop_server() {
  if (instance != nullptr) instance->stop();
  server->request_stop();
  server_thread->join();
  server->close();
}

// The link given on the command line (quorvane-app LINK), if the hand-over
// can carry it; the page's field judges it as a pasted one.
std::optional<std::string> given_link(int argc, char* argv[]) {
  if (argc < 2) return std::nullopt;
  if (argc > 2) std::fprintf(stderr, "Quorvane takes one link; the others are left out.\n");
  if (quorvane::is_handed_link(argv[1])) return std::string(argv[1]);
  std::fprintf(stderr, "Quorvane left out the link it was given: it is not one line of at most %zu bytes.\n",
               quorvane::MAX_HANDED_LINK_BYTES);
  return std::nullopt;
}

// The desktop's token for this start, which lets the running window take
// the focus: X11's startup notification id, or Wayland's activation token.
std::string startup_id() {
  for (const char* name : {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && quorvane::is_startup_id(value)) return value;
  }
  return "";
}

// Becomes the only start for this home folder, or hands `link` to the one
// that runs and ends.
void claim_or_hand_over(const std::optional<std::string>& link) {
  const auto files = quorvane::instance_files(quorvane::home_folder(), quorvane::instance_folder_candidates());
  if (!files) {
    std::fprintf(stderr, "Quorvane found no private folder for its instance socket: a later start opens another window.\n");
    return;
  }
  quorvane::InstanceClaim claim =
      quorvane::claim_instance(*files, {.link = link, .startup_id = startup_id()}, HAND_OVER_PATIENCE);
  switch (claim.outcome) {
    case quorvane::InstanceClaim::Outcome::HandedOver:
      quorvane::finish_process(0);
    case quorvane::InstanceClaim::Outcome::NoAnswer:
      std::fprintf(stderr, "Quorvane is already open: %s\n", claim.trouble.c_str());
      quorvane::show_startup_failure(std::string(quorvane::sentences::ALREADY_OPEN_NO_ANSWER));
      quorvane::finish_process(1);
    case quorvane::InstanceClaim::Outcome::First:
      if (!claim.trouble.empty()) {
        std::fprintf(stderr, "Quorvane takes no hand-over from a later start: %s\n", claim.trouble.c_str());
      }
      // Never destroyed: the lock lasts until the process ends.
      instance = claim.first.release();
      return;
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  // Started from Finder or a launcher entry, nobody reads standard output.
  quorvane::show_startup_failures_in(quorvane::show_startup_alert);
  std::signal(SIGPIPE, SIG_IGN);  // a closed connection is an error return, not death
  const std::optional<std::string> link = given_link(argc, argv);
  // Before the context: a later start must not touch the files of the one that runs.
  claim_or_hand_over(link);
  quorvane::AppContext& context = quorvane::create_app_context();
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
    if (link) window->come_forward(link);
    // Stopped before the window goes (stop_server), so never called after.
    if (instance != nullptr) {
      instance->hand_overs_to([shown = window.get()](quorvane::HandOver hand_over) {
        shown->come_forward_with(std::move(hand_over.startup_id), std::move(hand_over.link));
      });
    }
    window->run();
  } catch (const std::exception& error) {
    quorvane::fail_to_start(error.what());
  }
  quorvane::finish_process(0);
}
