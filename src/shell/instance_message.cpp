#include "shell/instance_message.h"

#include "common/json_text.h"
#include "common/unicode.h"
#include "common/utf8.h"

namespace quorvane {
namespace {

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// The member `name` as a string, if it is there and one.
std::optional<std::string> text_member(const Json& value, const char* name) {
  const auto member = value.find(name);
  if (member == value.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

}  // namespace

bool is_handed_link(std::string_view text) {
  if (text.empty() || text.size() > MAX_HANDED_LINK_BYTES || !is_valid_utf8(text)) return false;
  for (const char32_t c : decode_utf8(text)) {
    if (is_control(c)) return false;
  }
  return true;
}

bool is_startup_id(std::string_view text) {
  if (text.empty() || text.size() > MAX_STARTUP_ID_BYTES) return false;
  for (const char c : text) {
    if (c <= 0x20 || c >= 0x7F) return false;
  }
  return true;
}

std::string hand_over_message(const HandOver& hand_over) {
  Json message = Json::object();
  if (hand_over.link && is_handed_link(*hand_over.link)) message["link"] = *hand_over.link;
  if (is_startup_id(hand_over.startup_id)) message["startup"] = hand_over.startup_id;
  return to_json_text(message) + "\n";
}

std::optional<HandOver> parse_hand_over_message(std::string_view text) {
  if (text.size() > MAX_HAND_OVER_BYTES || !text.ends_with('\n')) return std::nullopt;
  text.remove_suffix(1);
  // The writer escapes every control character and lays nothing but spaces between.
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
  }
  const Json value = parse_json_strict(text, 1);
  if (!value.is_object()) return std::nullopt;
  HandOver hand_over;
  std::size_t known = 0;
  if (value.contains("link")) {
    hand_over.link = text_member(value, "link");
    if (!hand_over.link || !is_handed_link(*hand_over.link)) return std::nullopt;
    ++known;
  }
  if (value.contains("startup")) {
    const auto id = text_member(value, "startup");
    if (!id || !is_startup_id(*id)) return std::nullopt;
    hand_over.startup_id = *id;
    ++known;
  }
  if (value.size() != known) return std::nullopt;
  return hand_over;
}

}  // namespace quorvane
