#pragma once
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "lookup/playlist_card.h"

namespace quorvane {

// The cards of recent list look-ups, by list id, as LookupRecords keeps
// videos' cards: the same list again, and its download, are answered without
// a second look-up for a while. Any thread.
class PlaylistCards {
 public:
  using Clock = std::chrono::system_clock;
  static constexpr std::chrono::minutes CARD_FOR{10};
  static constexpr std::size_t MAX_CARDS = 32;  // each holds up to 500 entries

  void keep(const std::string& list_id, const PlaylistCard& card, Clock::time_point now = Clock::now());

  // The card of `list_id` when it was looked up less than CARD_FOR ago.
  std::optional<PlaylistCard> recent_card(const std::string& list_id, Clock::time_point now = Clock::now()) const;

 private:
  struct Entry {
    PlaylistCard card;
    Clock::time_point looked_up_at;
  };
  mutable std::mutex lock_;
  std::map<std::string, Entry> cards_;
};

}  // namespace quorvane
