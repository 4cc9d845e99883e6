#pragma once
#include "common/json_text.h"
#include "downloads/job_table.h"

namespace quorvane {

// A job as GET /api/jobs/<id> answers it: id, status, percent, detail,
// createdAt, then filename when done, error and code when failed, and
// signIn (true) after them when a sign-in may get past the failure; then
// playlist ({"id", "title", "index"}) for a job asked for as one of a list's.
Json to_json(const JobRecord& job);

// A job as the job list sends it: to_json's members, then url, mode,
// quality, title, downloadedBytes and totalBytes (null until known), channel,
// thumbnail, and placeInLine (null unless the job waits for a free place),
// then playlist as to_json has it.
Json to_list_json(const JobRecord& job);

}  // namespace quorvane
