#pragma once
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/json_text.h"
#include "common/media_mode.h"

namespace quorvane {

// One finished download as the history records it.
struct HistoryEntry {
  std::string title{};
  std::string channel{};
  std::string thumbnail{};
  std::string filename{};  // the file's name in the download folder
  MediaMode mode = MediaMode::Video;
  long long quality = 0;  // picture height, or MP3 bitrate in kbps
  std::string quality_label{};
  long long completed_at = 0;  // Unix time in seconds
  std::optional<std::string> url{};  // absent from entries saved before links were kept
  // The absolute path of the folder the file was saved in; absent: the default download folder.
  std::optional<std::string> folder{};

  bool operator==(const HistoryEntry&) const = default;
};

// The entry as the history file and GET /api/history hold it: title,
// channel, thumbnail, filename, mode, quality, qualityLabel, completedAt and,
// when known, url and folder, in that order.
Json to_json(const HistoryEntry& entry);

// The entry `value` holds when it has exactly the form to_json gives (the
// same members in the same order, whole numbers written as whole numbers),
// so that to_json gives `value` back unchanged, and a mode of "video" or
// "audio". Anything else is no entry.
std::optional<HistoryEntry> history_entry_from_json(const Json& value);

// One element of the history file. Quorvane writes only entries; anything
// else an edited file holds there (other members, another order, fractions,
// not an object at all) is kept and served as it stands, and never taken for
// an entry: it vouches for no file.
using HistoryItem = std::variant<HistoryEntry, Json>;

Json to_json(const HistoryItem& item);
HistoryItem history_item_from_json(Json value);

// The items as one JSON array, in order.
Json to_json(const std::vector<HistoryItem>& items);

// The item's "filename" when it has a text one, entry or not.
const std::string* filename_of(const HistoryItem& item);

}  // namespace quorvane
