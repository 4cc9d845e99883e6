#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "common/file_descriptor.h"

namespace quorvane {

// A regular file found by its own name directly inside a folder and held
// open, no link followed, to be handed to the desktop's opener. The openers
// take a path and pass it on to programs that are not our children (a
// running player, the file manager, LaunchServices), so a descriptor cannot
// be handed on: instead the path is kept free of links, and checked to name
// the held file itself right before an opener is given it.
class HeldFile {
 public:
  // Nothing when `name` is not one plain name ("", ".", "..", a "/" or a
  // NUL in it), or names no regular file in `folder`: a link (even to a file
  // beside it), a folder, a pipe, a device, nothing. A pipe does not block.
  static std::optional<HeldFile> open(const std::filesystem::path& folder, const std::string& name);

  // The folder's path with every link resolved, then "/" and the name.
  const std::string& path() const { return path_; }

  // True while path() names the held file itself: the same device and
  // inode, and no link in its last place. Anything may have been put there
  // since it was opened.
  bool still_named() const;

 private:
  HeldFile(FileDescriptor file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}

  FileDescriptor file_;
  std::string path_;
};

}  // namespace quorvane
