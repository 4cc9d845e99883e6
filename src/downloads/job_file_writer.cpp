#include "downloads/job_file_writer.h"

#include "common/file_replacement.h"
#include "common/thread_name.h"
#include "downloads/job_file.h"
#include "downloads/job_table.h"

namespace quorvane {

JobFileWriter::JobFileWriter(const JobTable& jobs, std::filesystem::path file)
    : jobs_(jobs), file_(std::move(file)), thread_([this] { run(); }) {}

JobFileWriter::~JobFileWriter() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    ending_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void JobFileWriter::changed() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    pending_ = true;
    told_ = true;
  }
  wake_.notify_one();
}

void JobFileWriter::run() {
  name_this_thread("quorvane-jobs");
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    wake_.wait(hold, [&] { return pending_ || ending_; });
    if (!pending_) return;
    // Cleared before the snapshot: a change from here on asks for another.
    pending_ = false;
    hold.unlock();
    write_snapshot(false);
    hold.lock();
  }
}

void JobFileWriter::write_last() { write_snapshot(true); }

void JobFileWriter::write_snapshot(bool last) {
  const std::lock_guard<std::mutex> hold(writing_);
  if (closed_) return;
  closed_ = last;
  {
    // Nothing changed since the start: the file holds what it read, or
    // there is none to write (a bad command line makes no folder).
    const std::lock_guard<std::mutex> told(lock_);
    if (!told_) return;
  }
  // Taken under writing_: snapshots reach the file in the order they were taken.
  std::string text = job_file_text(jobs_.copy_jobs());
  if (written_ == text) return;
  try {
    std::filesystem::create_directories(file_.parent_path());
    replace_file(file_.parent_path() / "jobs.tmp", file_, text);
  } catch (const std::exception&) {
    return;  // a full disk, say: the next change tries again
  }
  written_ = std::move(text);
  const std::lock_guard<std::mutex> count(lock_);
  ++files_written_;
}

unsigned long long JobFileWriter::files_written() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return files_written_;
}

}  // namespace quorvane
