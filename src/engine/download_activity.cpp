#include "engine/download_activity.h"

#include <variant>

namespace quorvane {
namespace {

// Inserts `key` unless `seen` is full; true when it was new.
template <typename Set, typename Key>
bool first_time(Set& seen, Key&& key) {
  if (seen.size() >= DownloadActivity::MAX_NAMES && !seen.contains(key)) return false;
  return seen.insert(std::forward<Key>(key)).second;
}

}  // namespace

bool DownloadActivity::is_work(const EngineEvent& event) {
  if (const auto* step = std::get_if<PostprocessEvent>(&event)) {
    return first_time(steps_seen_, std::make_pair(step->status, step->postprocessor));
  }
  if (std::holds_alternative<DoneEvent>(event)) return !std::exchange(done_, true);
  const auto& progress = std::get<ProgressEvent>(event);
  if (progress.status == "finished") return first_time(finished_streams_, progress.format_id);
  if (progress.status != "downloading" || !progress.downloaded_bytes) return false;
  auto furthest = furthest_bytes_.find(progress.format_id);
  if (furthest == furthest_bytes_.end()) {
    if (furthest_bytes_.size() >= MAX_NAMES) return false;
    furthest = furthest_bytes_.emplace(progress.format_id, 0.0).first;
  }
  if (*progress.downloaded_bytes <= furthest->second) return false;
  furthest->second = *progress.downloaded_bytes;
  return true;
}

}  // namespace quorvane
