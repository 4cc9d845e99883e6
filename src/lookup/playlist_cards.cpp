#include "lookup/playlist_cards.h"

#include <algorithm>

namespace quorvane {

void PlaylistCards::keep(const std::string& list_id, const PlaylistCard& card, Clock::time_point now) {
  const std::lock_guard<std::mutex> hold(lock_);
  cards_.insert_or_assign(list_id, Entry{card, now});
  std::erase_if(cards_, [&](const auto& kept) { return now >= kept.second.looked_up_at + CARD_FOR; });
  while (cards_.size() > MAX_CARDS) {
    cards_.erase(std::min_element(cards_.begin(), cards_.end(), [](const auto& a, const auto& b) {
      return a.second.looked_up_at < b.second.looked_up_at;
    }));
  }
}

std::optional<PlaylistCard> PlaylistCards::recent_card(const std::string& list_id, Clock::time_point now) const {
  const std::lock_guard<std::mutex> hold(lock_);
  const auto found = cards_.find(list_id);
  // A clock set back makes the card's age unknown.
  if (found == cards_.end() || now < found->second.looked_up_at || now >= found->second.looked_up_at + CARD_FOR) {
    return std::nullopt;
  }
  return found->second.card;
}

}  // namespace quorvane
