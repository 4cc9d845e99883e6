#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shell/quit_question.h"
#include "shell/window_place.h"

namespace quorvane {

// What the desktop window is opened with.
struct WindowSettings {
  std::string title;
  std::string url;
  // Wanted at opening, and the smallest the user can make it; both come
  // down where the screen's work area is smaller.
  WindowSizes sizes;
  // "#rrggbb", for the window and the web view alike before the page paints,
  // as the system's scheme is dark or light (the page follows it too).
  std::string background;
  std::string light_background;
  bool text_selection = true;
  bool private_mode = false;  // nothing the page stores outlives the run
  std::string icon;           // an image file for the window's icon; none when empty
  // Where the window's place is kept between runs (GTK; macOS keeps it in
  // the user's defaults under the title).
  std::filesystem::path place_file;
};

// The name the page's messages come by (window.webkit.messageHandlers.quorvane):
// finished and failed downloads become system notifications while the window
// is not in front; the number running and their progress show in the title
// (and on the Dock, macOS); a request to paste is answered with the clipboard's
// text. The window announces the last with window.quorvaneWindow.readsClipboard
// and answers by calling window.quorvaneWindow.pasted(text).
inline constexpr const char* MESSAGE_HANDLER = "quorvane";

// A native window hosting a web view. One per process, used on the main thread.
class Window {
 public:
  virtual ~Window() = default;
  // Asked on the main thread whenever the window is to close or the
  // application to quit (its close button, Ctrl+W or Ctrl+Q, Cmd+W or Cmd+Q,
  // logging out): the question to put first, or nothing to close at once.
  virtual void ask_before_closing(std::function<std::optional<QuitQuestion>()> question) = 0;
  // Called on the main thread once closing is decided, before the window goes.
  virtual void on_closed(std::function<void()> handler) = 0;
  // Runs the GUI loop until the window has been closed. On macOS the system's
  // Quit may instead end the process (through finish_process) once the closed
  // handler has run.
  virtual void run() = 0;
  // Another start of the application asked for this window: bring it to
  // the front and, with a link, hand it to the page's link field
  // (window.quorvaneWindow.linkGiven(text)). Safe to call from any thread;
  // the work happens on the main thread.
  virtual void come_forward(std::optional<std::string> link) { (void)link; }
  // As come_forward, with that start's token from the desktop (its startup
  // notification id or activation token; "" for none), with which the
  // window may take the focus where the desktop guards it. Any thread.
  virtual void come_forward_with(std::string startup_id, std::optional<std::string> link) {
    (void)startup_id;
    come_forward(std::move(link));
  }
};

// The platform's window (GTK and WebKitGTK, or Cocoa and WKWebView, chosen
// when building). Throws std::runtime_error when no window can be opened.
std::unique_ptr<Window> create_window(const WindowSettings& settings);

}  // namespace quorvane
