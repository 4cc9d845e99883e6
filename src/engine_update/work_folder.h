#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace quorvane {

// A folder of its own under `parent` (the runtime folder), named
// "<prefix>XXXXXX", removed with what it holds. Throws
// std::filesystem::filesystem_error when it cannot be made.
class WorkFolder {
 public:
  WorkFolder(const std::filesystem::path& parent, const std::string& prefix);
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A size limit as the sentences write it: "200 MB", or "1500 bytes".
std::string size_text(std::uint64_t bytes);

}  // namespace quorvane
