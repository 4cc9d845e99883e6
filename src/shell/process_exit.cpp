#include "shell/process_exit.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "downloads/job_file_writer.h"
#include "processes/child_process.h"

namespace quorvane {
namespace {

// Trivially destructible: nothing about it is undone at exit.
std::atomic<ChildProcesses*> children_to_end{nullptr};
std::atomic<JobFileWriter*> jobs_to_keep{nullptr};

}  // namespace

void end_at_exit(ChildProcesses& children) { children_to_end.store(&children); }

void keep_jobs_at_exit(JobFileWriter& job_file) { jobs_to_keep.store(&job_file); }

void finish_process(int status) {
  if (JobFileWriter* job_file = jobs_to_keep.load()) job_file->write_last();
  // A download still running stops where it is, engine and ffmpeg too.
  if (ChildProcesses* children = children_to_end.load()) children->end_all();
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

}  // namespace quorvane
