#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/failure.h"
#include "common/free_space.h"

namespace quorvane {

// A folder a download writes to, and what the person calls it in a sentence.
struct NamedFolder {
  std::filesystem::path path;
  std::string name;  // "Downloads / Quorvane", "Music"
};

// The room a download of about `estimate` bytes needs. The partial folder
// holds the streams and, while they are merged (or converted to MP3, then
// tagged), the new file beside them: twice the estimate. The download folder
// gets the finished file, once. Each has a tenth of the estimate more, since
// the estimate is YouTube's (and an MP3's is worked out from its length).
// On one file system the file is moved within it: the larger need counts.
std::uintmax_t partial_folder_need(std::uintmax_t estimate);
std::uintmax_t download_folder_need(std::uintmax_t estimate);

// The no-space failure when the folders have less room than a download of
// `estimate` bytes needs, naming the first that is short ("This download
// needs about 1.2 GB, but Downloads / Quorvane has 310 MB free. ..."); the
// download folder is named when both are on one file system. Nothing when
// both have room or a folder's room cannot be read.
std::optional<Failure> missing_space(std::uintmax_t estimate, const NamedFolder& download_folder,
                                     const NamedFolder& partial_folder,
                                     const FreeSpaceReader& read = free_space_of);

}  // namespace quorvane
