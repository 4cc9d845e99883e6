#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// Where the running desktop app keeps what makes it the only one for its
// home folder (whose files it would share with another): both in a folder
// only this user can enter, away from the home folder (a start that fails
// leaves nothing there), named after the home folder so that two homes
// never meet.
struct InstanceFiles {
  std::filesystem::path lock;    // held by the running start for as long as it lives
  std::filesystem::path socket;  // where it listens for later starts
};

// The files in the first of `candidates` that is a private folder (ours,
// closed to group and others) or can hold one, "quorvane-UID", made 0700.
// Candidates that are not absolute, or whose socket path would not fit a
// local socket's address, are passed over. Nothing when none will do.
std::optional<InstanceFiles> instance_files(const std::filesystem::path& home,
                                            const std::vector<std::filesystem::path>& candidates);

// $XDG_RUNTIME_DIR, $TMPDIR (per user on macOS), then /tmp.
std::vector<std::filesystem::path> instance_folder_candidates();

// "quorvane-" and 16 hexadecimal digits, the same for the same home folder in every build.
std::string instance_name(const std::filesystem::path& home);

}  // namespace quorvane
