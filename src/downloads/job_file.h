#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "downloads/job_table.h"

namespace quorvane {

// The downloads a stop must not lose, in "jobs.json" beside the history:
// those waiting or running, and those a stop interrupted that nobody has
// retried or removed yet. One object each, the oldest first:
//   [{"id": "…", "createdAt": 1767225600.5, "url": "https://www.youtube.com/watch?v=…",
//     "mode": "video", "quality": 720, "title": "…", "channel": "…",
//     "thumbnail": "…", "videoId": "…"}]
// and, for a video asked for as one of a list's, "playlist": {"id", "title", "index"} last.
// A larger file is damaged: 316 jobs of the longest texts take about 2 MB.
inline constexpr std::size_t MAX_JOB_FILE_BYTES = 4 << 20;

// Whether a stop now would leave `job` to be listed again at the next start.
bool kept_across_runs(const JobRecord& job);

// The file's text for the jobs of `jobs` (the most recent first, as
// JobTable::copy_jobs gives them) that are kept across runs.
std::string job_file_text(const std::vector<JobRecord>& jobs);

struct LoadedJobs {
  std::vector<JobRecord> jobs{};  // as written, the oldest first; statuses not kept
  bool damaged = false;           // the file is there but cannot be read as a job list
};

// Reads the job file. Never fails: a missing file is an empty list; anything
// that is not a regular file, cannot be read, holds more than
// MAX_JOB_FILE_BYTES, text that is not UTF-8, not strict JSON or no array is
// damaged and empty. An element without an id, link, mode or quality is left
// out. Never waits on a FIFO.
LoadedJobs load_job_file(const std::filesystem::path& file);

// `job` as the next start lists it: ended with an "interrupted" error, so
// that its Retry asks for it again and continues its partial files.
JobRecord interrupted_job(JobRecord job);

// What the next start finds: the jobs of `file` entered in `jobs` as
// interrupted, the oldest first; returns them. A damaged file is moved aside
// ("jobs.damaged-<unix time>.json") and nothing is entered: a bad file must
// not stop the start.
std::vector<JobRecord> restore_interrupted_jobs(const std::filesystem::path& file, JobTable& jobs);

}  // namespace quorvane
