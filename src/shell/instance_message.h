#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// What a later start of the desktop app hands the running one, through the
// instance socket: bring the window forward and, with a link, give it to the
// page's link field, which validates it as a pasted one (and says why it
// cannot take it).
struct HandOver {
  std::optional<std::string> link;  // as given on the command line; one printable line
  // The desktop's startup notification id or activation token of that
  // start (DESKTOP_STARTUP_ID, XDG_ACTIVATION_TOKEN): the window takes the
  // focus with it where the desktop guards the focus. "" for none.
  std::string startup_id;
};

// A link's text may be up to 2048 code points: at most four bytes each.
inline constexpr std::size_t MAX_HANDED_LINK_BYTES = 8192;
inline constexpr std::size_t MAX_STARTUP_ID_BYTES = 512;
// One message, its line feed included.
inline constexpr std::size_t MAX_HAND_OVER_BYTES = 16384;
// The running start's answer once it has the hand-over.
inline constexpr std::string_view HAND_OVER_TAKEN = "taken\n";

// True for a text the hand-over can carry as a link: not empty, at most
// MAX_HANDED_LINK_BYTES of UTF-8, one line without control characters
// (C0, DEL, C1, U+2028, U+2029).
bool is_handed_link(std::string_view text);

// True for a startup id the hand-over can carry: 1 to MAX_STARTUP_ID_BYTES
// of printable ASCII without spaces.
bool is_startup_id(std::string_view text);

// The message for `hand_over`: one JSON object {"link": text, "startup": id}
// (each member only when set) and a line feed. A link or id that is not
// carriable is left out.
std::string hand_over_message(const HandOver& hand_over);

// Reads one message, its final line feed included. Anything that is not
// exactly what hand_over_message writes gives nothing: the other end is the
// same user, but not trusted further.
std::optional<HandOver> parse_hand_over_message(std::string_view text);

}  // namespace quorvane
