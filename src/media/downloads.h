#pragma once
#include <string>

#include "media/download_request.h"
#include "media/download_worker.h"

namespace quorvane {

// Starts downloads: each is a job in the job table and a worker on a detached
// thread of its own. Any thread.
class Downloads {
 public:
  explicit Downloads(DownloadServices services) : services_(std::move(services)) {}

  // Enters a "queued" job for `request` and starts its worker; returns the job
  // id. Throws UserFacingFailure once the application has begun to stop.
  std::string start_download(DownloadRequest request);

 private:
  DownloadServices services_;
};

// A random version-4 UUID as 32 lower-case hexadecimal digits.
std::string new_job_id();

}  // namespace quorvane
