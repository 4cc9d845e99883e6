#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "common/json_text.h"

namespace quorvane::testing {

// POST /api/download for the video `video_id` (a watch link); expects 202 and
// returns the job id.
std::string start_download(int port, const std::string& video_id, const std::string& mode, long long quality,
                           const std::string& metadata = "{}");

// Every distinct state of the job until it ends (or 90 s pass), polled as
// the front-end does, faster.
std::vector<Json> follow_job(int port, const std::string& job_id);

// GET /api/history's items.
Json history_items(int port);

// ffprobe's streams and format of `file`, as JSON.
Json probe_media(const std::filesystem::path& file);

}  // namespace quorvane::testing
