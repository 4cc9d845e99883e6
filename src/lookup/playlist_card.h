#pragma once
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// One video of a list, as the list's flat look-up names it.
struct PlaylistEntry {
  std::string id{};
  std::string title{};
  std::string duration_text{};  // "" when the list does not say
  std::string thumbnail{};
  std::string url{};      // the video's watch link; "" when the list gives none
  std::string channel{};  // "" when the list does not say
  // Why it cannot be saved, when the list marks it (private, deleted, members only).
  std::optional<std::string> unavailable{};

  bool operator==(const PlaylistEntry&) const = default;
};

// What a list's look-up tells: its facts and its first entries, in its order.
struct PlaylistCard {
  std::string id{};
  std::string title{};
  std::string channel{};
  long long count = 0;  // the list's own total when known, else the entries listed
  std::string url{};    // the link as validated
  std::vector<PlaylistEntry> entries{};

  bool operator==(const PlaylistCard&) const = default;
};

}  // namespace quorvane
