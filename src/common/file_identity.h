#pragma once
#include <ctime>
#include <filesystem>

namespace quorvane {

// What a stat of a file says: enough to notice that it changed, since every
// replacement puts a new file in its place and an edit in place moves its
// times or its size.
struct FileIdentity {
  int error = 0;  // errno of the stat; 0 when it succeeded
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long long size = 0;
  long long modified = 0;  // seconds: some file systems keep no finer times
  long long changed = 0;

  bool operator==(const FileIdentity&) const = default;
};

// Follows links, as a read of the file does.
FileIdentity identify_file(const std::filesystem::path& file);

// True when the file had last changed long enough before `now` (the clock
// read before the stat) that any later change shows in its identity. When
// false, a change in the same second may not, and only another read can
// tell. A missing file is settled: its creation shows.
bool is_settled(const FileIdentity& identity, std::time_t now);

}  // namespace quorvane
