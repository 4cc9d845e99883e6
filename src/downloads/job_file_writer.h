#pragma once
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quorvane {

class JobTable;

// Keeps the job file (job_file.h) in step with `jobs`: told that a status
// changed, its own thread takes a snapshot of the table and replaces the file
// with it, so that no writer of the table waits for the disk and changes that
// come while it writes are taken up by the next snapshot. Snapshots are
// taken and written one at a time, in order, so an older one never replaces
// a newer one; one whose text is the file's already (a job that started) is
// not written again. A file that cannot be written is tried again at the
// next change. Any thread.
class JobFileWriter {
 public:
  JobFileWriter(const JobTable& jobs, std::filesystem::path file);
  JobFileWriter(const JobFileWriter&) = delete;
  JobFileWriter& operator=(const JobFileWriter&) = delete;
  ~JobFileWriter();  // writes what is pending, then ends its thread

  // A status changed: a snapshot is to be written. Never waits for the disk.
  void changed();

  // Writes the table as it is now (on this thread, waiting for a write under
  // way) and writes nothing after it: what a stop leaves for the next start.
  // Nothing is written when no change has come at all.
  void write_last();

  // Files written so far, for tests.
  unsigned long long files_written() const;

 private:
  void run();
  void write_snapshot(bool last);  // takes writing_, then the table's lock for a copy

  const JobTable& jobs_;
  const std::filesystem::path file_;
  mutable std::mutex lock_;  // guards the five below; never held across I/O
  std::condition_variable wake_;
  bool pending_ = false;
  bool ending_ = false;
  bool told_ = false;  // a change has come since the start
  unsigned long long files_written_ = 0;
  std::mutex writing_;  // one snapshot and write at a time; guards the two below
  bool closed_ = false;
  std::optional<std::string> written_;  // the text last written
  std::thread thread_;
};

}  // namespace quorvane
