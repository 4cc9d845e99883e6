#pragma once

namespace quorvane {

class ChildProcesses;
class JobFileWriter;

// Names the children that finish_process ends: the application's own, set
// once by the launcher. `children` must never be destroyed (detached threads
// and the exit path use it until the process ends).
void end_at_exit(ChildProcesses& children);

// Names the job file that finish_process writes last, before the children
// are ended: the downloads still running are what the next start lists as
// interrupted, not the failures their ending would make. Never destroyed.
void keep_jobs_at_exit(JobFileWriter& job_file);

// Ends the process with `status` once the job file is written, engine
// children are stopped and output is flushed. Static objects are not
// destroyed, since detached connection and download threads may still be
// using them.
[[noreturn]] void finish_process(int status);

}  // namespace quorvane
