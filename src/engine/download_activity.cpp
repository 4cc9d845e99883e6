#include "engine/download_activity.h"

#include <variant>

namespace quorvane {

bool DownloadActivity::is_work(const EngineEvent& event) {
  const auto* progress = std::get_if<ProgressEvent>(&event);
  if (progress == nullptr) return true;  // a post-processing step, or the final record
  if (progress->status == "finished") {
    furthest_bytes_ = 0;  // the next stream counts from its own start
    return true;
  }
  if (progress->status != "downloading" || !progress->downloaded_bytes) return false;
  if (*progress->downloaded_bytes <= furthest_bytes_) return false;
  furthest_bytes_ = *progress->downloaded_bytes;
  return true;
}

}  // namespace quorvane
