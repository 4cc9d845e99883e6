#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "downloads/job_table.h"

namespace quorvane {

// The job list's JSON text ({"items": [...], "saved": N}, as GET /api/jobs
// sends it; `saved` as JobTable::Snapshot counts it), put together once per
// change of the table and shared by every answer that sends it: a hundred
// slow readers hold one copy, not a hundred. Only the jobs that changed are
// written again: a running download changes one job several times a second.
// Any thread.
class JobListText {
 public:
  explicit JobListText(const JobTable& jobs) : jobs_(jobs) {}
  JobListText(const JobListText&) = delete;
  JobListText& operator=(const JobListText&) = delete;

  // The text of the table as it is now.
  std::shared_ptr<const std::string> current();

 private:
  const JobTable& jobs_;
  // Held while the text is written, so that readers arriving together after a
  // change wait for one text instead of each writing their own.
  std::mutex lock_;
  unsigned long long revision_ = 0;
  std::shared_ptr<const std::string> text_;
  // Each job of the last text as it was written, by id.
  struct Written {
    JobRecord record;
    std::string text;
  };
  std::unordered_map<std::string, Written> written_;
};

}  // namespace quorvane
