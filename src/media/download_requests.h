#pragma once
#include <optional>
#include <string>

#include "common/json_text.h"
#include "media/download_worker.h"

namespace quorvane {

class Engine;
class QuorvaneHandler;

// Validates a download request's body (url, mode, quality, metadata), enters
// a "queued" job and starts its worker on a detached thread. Returns the job
// id. Throws ValidationError for a refused request, which leaves no trace.
std::string start_download(const Json& body, Engine& engine);

// The quality as an integer: integers as they are, other finite numbers
// truncated, booleans as 1 and 0, text holding a signed whole number; nothing
// for every other value.
std::optional<long long> convert_quality(const Json& quality);

// The four metadata texts from the request's "metadata" object, each cut to
// 500 code points; empty texts when it is not an object.
DownloadMetadata clean_metadata(const Json& metadata);

// A random version-4 UUID as 32 lower-case hexadecimal digits.
std::string new_job_id();

// POST /api/download: 202 {"jobId": ...}.
void answer_download(QuorvaneHandler& handler);

}  // namespace quorvane
