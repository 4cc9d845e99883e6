#include "shell/desktop_message.h"

#include "common/json_text.h"

namespace quorvane {
namespace {

std::size_t code_points(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

bool has_control_characters(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

std::optional<DesktopMessage> parse_desktop_message(std::string_view text) {
  if (text.size() > MAX_MESSAGE_BYTES) return std::nullopt;
  const Json value = parse_json_strict(text);
  if (!value.is_object() || !value.contains("kind") || !value["kind"].is_string() || value.size() != 2) {
    return std::nullopt;
  }
  const std::string& kind = value["kind"].get_ref<const std::string&>();
  DesktopMessage message;
  if (kind == "activity") {
    const auto running = value.find("running");
    if (running == value.end() || !running->is_number_integer()) return std::nullopt;
    const long long count = running->get<long long>();
    if (count < 0 || count > 999) return std::nullopt;
    message.kind = DesktopMessage::Kind::Activity;
    message.running = static_cast<int>(count);
    return message;
  }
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

std::string notification_text(const DesktopMessage& message) {
  return (message.kind == DesktopMessage::Kind::Saved ? "Saved: " : "Download failed: ") + message.title;
}

}  // namespace quorvane
