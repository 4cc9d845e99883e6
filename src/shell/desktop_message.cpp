/*
 * Checks the page's JSON messages and words the notices and window title made from them.
 * parse_desktop_message reads the kind first, then holds the object to exactly the members of that
 * kind by comparing its size, so an additional member refuses the whole message. The helpers for
 * text and numbers refuse a bad value and never adjust it.
 */
#include "shell/desktop_message.h"

#include "common/json_text.h"
#include "common/utf8.h"

namespace quorvane {
namespace {

std::size_t code_points(const std::string& text) {
  std::size_t count = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: "é" is C3 A9 and
  // counts as one.
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

bool has_control_characters(std::string_view text) {
  for (const char c : text) {
    // Without the cast, a signed char would make the bytes of non-ASCII letters negative and so
    // below 0x20.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// The member `name` when it is a whole number from 0 to `most`.
std::optional<int> whole_number(const Json& value, const char* name, long long most) {
  const auto member = value.find(name);
  if (member == value.end() || !member->is_number_integer()) return std::nullopt;
  // An unsigned number above the range of long long turns negative here and fails the next test.
  const long long number = member->get<long long>();
  if (number < 0 || number > most) return std::nullopt;
  return static_cast<int>(number);
}

}  // namespace

std::optional<DesktopMessage> parse_desktop_message(std::string_view text) {
  if (text.size() > MAX_MESSAGE_BYTES) return std::nullopt;
  const Json value = parse_json_strict(text);
  if (!value.is_object() || !value.contains("kind") || !value["kind"].is_string()) return std::nullopt;
  const std::string& kind = value["kind"].get_ref<const std::string&>();
  DesktopMessage message;
  if (kind == "paste") {
    if (value.size() != 1) return std::nullopt;
    message.kind = DesktopMessage::Kind::Paste;
    return message;
  }
  if (kind == "choose-folder") {
    const auto folder = value.find("folder");
    // The comparison adds 1 when "folder" is present: two members then, otherwise "kind" alone.
    if (value.size() != 1u + (folder != value.end())) return std::nullopt;
    if (folder != value.end()) {
      if (!folder->is_string()) return std::nullopt;
      message.folder = folder->get<std::string>();
      if (!message.folder.empty() && !is_usable_folder_path(message.folder)) return std::nullopt;
    }
    message.kind = DesktopMessage::Kind::ChooseFolder;
    return message;
  }
  if (kind == "activity") {
    const auto running = whole_number(value, "running", 999);
    // A missing percent counts as 0, but one that is sent and wrong, such as 101, refuses the
    // message.
    const auto percent = value.contains("percent") ? whole_number(value, "percent", 100) : std::optional<int>(0);
    if (!running || !percent || value.size() != 2u + value.contains("percent")) return std::nullopt;
    message.kind = DesktopMessage::Kind::Activity;
    message.running = *running;
    message.percent = *percent;
    return message;
  }
  if (value.size() != 2) return std::nullopt;
  if (kind != "saved" && kind != "failed") return std::nullopt;
  const auto title = value.find("title");
  if (title == value.end() || !title->is_string()) return std::nullopt;
  message.title = title->get<std::string>();
  if (message.title.empty() || code_points(message.title) > MAX_NOTICE_TITLE || has_control_characters(message.title)) {
    return std::nullopt;
  }
  message.kind = kind == "saved" ? DesktopMessage::Kind::Saved : DesktopMessage::Kind::Failed;
  return message;
}

bool is_usable_folder_path(std::string_view path) {
  return path.starts_with('/') && path.size() <= 4096 && is_valid_utf8(path) && !has_control_characters(path);
}

// Words anything but Saved as a failure, so the caller must pass only a Saved or Failed message.
std::string notification_text(const DesktopMessage& message) {
  return (message.kind == DesktopMessage::Kind::Saved ? "Saved: " : "Download failed: ") + message.title;
}

std::string window_title(const DesktopMessage& activity) {
  if (activity.running == 0) return "Quorvane";
  return "Quorvane \u00b7 " + std::to_string(activity.running) + " downloading \u00b7 " +
         std::to_string(activity.percent) + " %";
}

}  // namespace quorvane
