#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// A message the page sends its desktop window through the web view's bridge.
struct DesktopMessage {
  enum class Kind { Saved, Failed, Activity, Paste, ChooseFolder };
  Kind kind = Kind::Saved;
  std::string title;  // Saved and Failed: the video's title, at most 200 code points
  int running = 0;    // Activity: downloads under way, 0 to 999
  int percent = 0;    // Activity: their mean progress, 0 to 100 (0 when not sent)
  std::string folder{};  // ChooseFolder: where the chooser opens; "" for the system's choice
};

inline constexpr std::size_t MAX_MESSAGE_BYTES = 8192;
inline constexpr std::size_t MAX_NOTICE_TITLE = 200;

// Reads one message: a JSON object {"kind": "saved"|"failed", "title": text}
// or {"kind": "activity", "running": whole number} with an optional
// "percent" (a whole number from 0 to 100), or {"kind": "paste"} (the page
// asks for the clipboard's text), or {"kind": "choose-folder"} with an
// optional "folder" to open the chooser at (an absolute path of at most 4096
// bytes without control characters; "" for none), nothing else. Anything
// that is not exactly that gives nothing: the page is not trusted further.
std::optional<DesktopMessage> parse_desktop_message(std::string_view text);

// True for a folder's path the page and the window hand each other: absolute,
// UTF-8, at most 4096 bytes, no control characters.
bool is_usable_folder_path(std::string_view path);

// "Saved: <title>" or "Download failed: <title>".
std::string notification_text(const DesktopMessage& message);

// The window's title for an activity message: "Quorvane" while nothing
// runs, else "Quorvane · 2 downloading · 23 %".
std::string window_title(const DesktopMessage& activity);

}  // namespace quorvane
