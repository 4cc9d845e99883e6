#include "shell/quit_question.h"

#include "common/sentences.h"
#include "downloads/job_table.h"

namespace quorvane {

std::size_t unfinished_downloads(const JobTable& jobs) {
  std::size_t count = 0;
  for (const JobRecord& job : jobs.copy_jobs()) count += !has_ended(job.status);
  return count;
}

std::optional<QuitQuestion> quit_question(std::size_t unfinished) {
  if (unfinished == 0) return std::nullopt;
  QuitQuestion question{.message = std::string(sentences::ONE_DOWNLOAD_RUNNING),
                        .quit = std::string(sentences::QUIT),
                        .keep = std::string(sentences::KEEP_DOWNLOADING)};
  if (unfinished > 1) question.message = std::to_string(unfinished) + std::string(sentences::DOWNLOADS_RUNNING_END);
  return question;
}

}  // namespace quorvane
