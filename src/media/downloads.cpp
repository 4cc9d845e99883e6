#include "media/downloads.h"

#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_generators.hpp>

#include <chrono>
#include <thread>

#include "common/ascii.h"
#include "common/child_process.h"
#include "common/user_facing_failure.h"
#include "media/job_table.h"

namespace quorvane {

std::string new_job_id() {
  boost::uuids::random_generator generate;  // one per call: not safe to share across threads
  const boost::uuids::uuid id = generate();
  return hex_text(std::span<const std::uint8_t>(id.begin(), id.end()));
}

std::string Downloads::start_download(DownloadRequest request) {
  if (children_stopping()) {
    throw UserFacingFailure("Quorvane is shutting down, so it cannot start a download now.");
  }
  std::string job_id = new_job_id();
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  services_.jobs.enter_job(JobRecord{.id = job_id, .created_at = now});
  // The worker owns copies of what it uses; the services' objects outlive it.
  std::thread([services = services_, job_id, request = std::move(request)] {
    download_worker(services, job_id, request);
  }).detach();
  return job_id;
}

}  // namespace quorvane
