#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/json_text.h"

namespace quorvane {

class QuorvaneHandler;

// The process-wide job table: job id to job record (a JSON object whose
// members keep the order in which they were first set). Records are entered
// once and never removed. Guarded by jobs_lock, which is held only to enter,
// merge or copy a record: never across I/O, a child process or a response.
// Both live as long as the process (never destroyed: detached threads use them).
extern std::mutex& jobs_lock;
extern std::unordered_map<std::string, Json>& jobs;

// A new record: "queued", percent the integer 0, "Preparing download", and
// `created_at` in seconds since the epoch with its fraction.
Json new_job_record(const std::string& job_id, double created_at);

// Puts `record` under its "id".
void enter_job(Json record);

// Merges `changes` (any of status, percent, detail, filename, error) into the
// job's record: named fields are replaced, new ones appended after the rest.
// The stored percent never decreases and becomes a floating-point number. An
// unknown id changes nothing.
void update_job(const std::string& job_id, const Json& changes);

// A snapshot of the job's record, or nothing for an unknown id.
std::optional<Json> copy_job(const std::string& job_id);

// GET /api/jobs/<id>: the record of the id after the last "/" of `path`,
// matched exactly, or 404 "Download not found.".
void send_job_record(QuorvaneHandler& handler, std::string_view path);

}  // namespace quorvane
