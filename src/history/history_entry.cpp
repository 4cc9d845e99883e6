#include "history/history_entry.h"

#include <array>
#include <climits>
#include <cstdint>
#include <string_view>

namespace quorvane {
namespace {

// The members every entry has, in the order they are written; "url" and then
// "folder" may follow.
constexpr std::array<std::string_view, 8> MEMBERS = {
    "title", "channel", "thumbnail", "filename", "mode", "quality", "qualityLabel", "completedAt"};

std::optional<std::string> text(const Json& value) {
  if (const auto* found = value.get_ptr<const std::string*>()) return *found;
  return std::nullopt;
}

// A whole number as it was written: "192.0" is a fraction's form and stays
// out, as does anything too large to be read back the same.
std::optional<long long> whole_number(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(LLONG_MAX)) return std::nullopt;
    return static_cast<long long>(number);
  }
  if (value.is_number_integer()) return value.get<long long>();
  return std::nullopt;
}

}  // namespace

Json to_json(const HistoryEntry& entry) {
  Json value{{"title", entry.title},
             {"channel", entry.channel},
             {"thumbnail", entry.thumbnail},
             {"filename", entry.filename},
             {"mode", std::string(to_string(entry.mode))},
             {"quality", entry.quality},
             {"qualityLabel", entry.quality_label},
             {"completedAt", entry.completed_at}};
  if (entry.url) value["url"] = *entry.url;
  if (entry.folder) value["folder"] = *entry.folder;
  return value;
}

std::optional<HistoryEntry> history_entry_from_json(const Json& value) {
  if (!value.is_object() || value.size() < MEMBERS.size() || value.size() > MEMBERS.size() + 2) return std::nullopt;
  std::size_t index = 0;
  std::optional<std::string> url;
  std::optional<std::string> folder;
  for (const auto& member : value.items()) {
    if (index < MEMBERS.size()) {
      if (member.key() != MEMBERS[index++]) return std::nullopt;
    } else if (member.key() == "url" && !url && !folder) {
      url = text(member.value());
      if (!url) return std::nullopt;
    } else if (member.key() == "folder" && !folder) {
      // Only a folder named in full vouches for a file in it.
      folder = text(member.value());
      if (!folder || !folder->starts_with('/')) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  auto title = text(value["title"]);
  auto channel = text(value["channel"]);
  auto thumbnail = text(value["thumbnail"]);
  auto filename = text(value["filename"]);
  const auto mode_text = text(value["mode"]);
  const auto mode = mode_text ? parse_media_mode(*mode_text) : std::nullopt;
  const auto quality = whole_number(value["quality"]);
  auto quality_label = text(value["qualityLabel"]);
  const auto completed_at = whole_number(value["completedAt"]);
  if (!title || !channel || !thumbnail || !filename || !mode || !quality || !quality_label || !completed_at) {
    return std::nullopt;
  }
  return HistoryEntry{.title = std::move(*title),
                      .channel = std::move(*channel),
                      .thumbnail = std::move(*thumbnail),
                      .filename = std::move(*filename),
                      .mode = *mode,
                      .quality = *quality,
                      .quality_label = std::move(*quality_label),
                      .completed_at = *completed_at,
                      .url = std::move(url),
                      .folder = std::move(folder)};
}

Json to_json(const HistoryItem& item) {
  if (const auto* entry = std::get_if<HistoryEntry>(&item)) return to_json(*entry);
  return std::get<Json>(item);
}

HistoryItem history_item_from_json(Json value) {
  if (auto entry = history_entry_from_json(value)) return std::move(*entry);
  return value;
}

Json to_json(const std::vector<HistoryItem>& items) {
  Json array = Json::array();
  for (const HistoryItem& item : items) array.push_back(to_json(item));
  return array;
}

const std::string* filename_of(const HistoryItem& item) {
  if (const auto* entry = std::get_if<HistoryEntry>(&item)) return &entry->filename;
  const Json& value = std::get<Json>(item);
  if (!value.is_object()) return nullptr;
  const auto found = value.find("filename");
  return found == value.end() ? nullptr : found->get_ptr<const std::string*>();
}

}  // namespace quorvane
