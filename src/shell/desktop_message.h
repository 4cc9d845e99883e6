#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// A message the page sends its desktop window through the web view's bridge.
struct DesktopMessage {
  enum class Kind { Saved, Failed, Activity, Paste };
  Kind kind = Kind::Saved;
  std::string title;  // Saved and Failed: the video's title, at most 200 code points
  int running = 0;    // Activity: downloads under way, 0 to 999
  int percent = 0;    // Activity: their mean progress, 0 to 100 (0 when not sent)
};

inline constexpr std::size_t MAX_MESSAGE_BYTES = 4096;
inline constexpr std::size_t MAX_NOTICE_TITLE = 200;

// Reads one message: a JSON object {"kind": "saved"|"failed", "title": text}
// or {"kind": "activity", "running": whole number} with an optional
// "percent" (a whole number from 0 to 100), or {"kind": "paste"} (the page
// asks for the clipboard's text), nothing else. Anything
// that is not exactly that gives nothing: the page is not trusted further.
std::optional<DesktopMessage> parse_desktop_message(std::string_view text);

// "Saved: <title>" or "Download failed: <title>".
std::string notification_text(const DesktopMessage& message);

// The window's title for an activity message: "Quorvane" while nothing
// runs, else "Quorvane · 2 downloading · 23 %".
std::string window_title(const DesktopMessage& activity);

}  // namespace quorvane
