#pragma once
#include <functional>
#include <memory>
#include <string>

namespace quorvane {

// What the desktop window is opened with.
struct WindowSettings {
  std::string title;
  std::string url;
  int width = 0, height = 0;          // at opening
  int min_width = 0, min_height = 0;  // the smallest the user can make it
  // "#rrggbb", for the window and the web view alike before the page paints,
  // as the system's scheme is dark or light (the page follows it too).
  std::string background;
  std::string light_background;
  bool text_selection = true;
  bool private_mode = false;  // nothing the page stores outlives the run
  std::string icon;           // an image file for the window's icon; none when empty
};

// The name the page's messages come by (window.webkit.messageHandlers.quorvane):
// finished and failed downloads become system notifications while the window
// is not in front, and the number running shows on the Dock (macOS).
inline constexpr const char* MESSAGE_HANDLER = "quorvane";

// A native window hosting a web view. One per process, used on the main thread.
class Window {
 public:
  virtual ~Window() = default;
  // Called on the main thread once the user has closed the window.
  virtual void on_closed(std::function<void()> handler) = 0;
  // Runs the GUI loop until the window has been closed.
  virtual void run() = 0;
};

// The platform's window (GTK and WebKitGTK, or Cocoa and WKWebView, chosen
// when building). Throws std::runtime_error when no window can be opened.
std::unique_ptr<Window> create_window(const WindowSettings& settings);

}  // namespace quorvane
