#pragma once
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>
#include <string>

#include "common/json_text.h"
#include "lookup/video_card.h"

namespace quorvane {

// The info records of recent look-ups, by video id, each in a file of its own
// for the engine to start a download from (instead of fetching the video's
// page and player again), with the card built from it, which answers the same
// video looked up again and names what a download of it saves. Any thread.
class LookupRecords {
 public:
  using Clock = std::chrono::system_clock;
  // A record serves downloads this long at most, and never past the expiry
  // of its media addresses less EXPIRY_MARGIN (a download must start in time).
  static constexpr std::chrono::minutes KEEP_FOR{30};
  static constexpr std::chrono::minutes EXPIRY_MARGIN{5};
  // A card answers the same video again this long.
  static constexpr std::chrono::minutes CARD_FOR{10};
  static constexpr std::size_t MAX_RECORDS = 64;

  // `folder` holds the record files; made when the first is kept.
  explicit LookupRecords(std::filesystem::path folder) : folder_(std::move(folder)) {}
  LookupRecords(const LookupRecords&) = delete;
  LookupRecords& operator=(const LookupRecords&) = delete;

  // Keeps `record` of `video_id` and its `card`, unless its addresses expire
  // too soon. A record that cannot be written is not kept: downloads then
  // ask the site, as without it.
  void keep(const std::string& video_id, const Json& record, const VideoCard& card,
            Clock::time_point now = Clock::now());

  // The card of `video_id` when it was looked up less than CARD_FOR ago.
  std::optional<VideoCard> recent_card(const std::string& video_id, Clock::time_point now = Clock::now()) const;

  // The card of one of the last MAX_CARDS videos looked up, however long ago:
  // what a download of it is titled and saved in the history with.
  std::optional<VideoCard> known_card(const std::string& video_id) const;
  static constexpr std::size_t MAX_CARDS = 256;

  // The file holding the record of `video_id`, while a download may start from it.
  std::optional<std::filesystem::path> record_file(const std::string& video_id,
                                                   Clock::time_point now = Clock::now()) const;

  // The record of `video_id` no longer serves.
  void forget(const std::string& video_id);

 private:
  struct Entry {
    std::filesystem::path file;
    VideoCard card;
    Clock::time_point looked_up_at;
    Clock::time_point usable_until;
  };
  // The entry of `video_id` while it may serve; called under the lock.
  const Entry* usable(const std::string& video_id, Clock::time_point now) const;
  // Drops entries past their use and the oldest beyond MAX_RECORDS; returns
  // their files. Called under the lock.
  std::vector<std::filesystem::path> prune(Clock::time_point now);
  // Removes files of the folder that no entry names and that are older than
  // KEEP_FOR: left by earlier runs.
  void remove_stale_files(const std::set<std::filesystem::path>& named, Clock::time_point now) const;

  const std::filesystem::path folder_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  std::map<std::string, VideoCard> cards_;  // outlive their records
  std::vector<std::string> card_order_;     // ids, oldest first
  unsigned long long written_ = 0;  // names each record file apart
};

// The earliest expiry that the record's media addresses carry, as YouTube
// writes it: an "expire=<seconds>" query parameter or an "/expire/<seconds>/"
// path segment. Nothing when no address carries one.
std::optional<LookupRecords::Clock::time_point> media_expiry(const Json& record);

}  // namespace quorvane
