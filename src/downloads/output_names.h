#pragma once
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/media_mode.h"
#include "history/history_entry.h"

namespace quorvane {

// Chooses the name of each download's finished file. A file is named after
// the video's title and id; when that name already belongs to another
// quality or mode (a file in the folder, or a download still running), the
// name also carries the quality ("Title [id] 360p.mp4"), so that no download
// reuses or replaces another's file. The same quality again reuses its file.
// Any thread.
class OutputNames {
 public:
  // The template one download uses, held until the download ends.
  class Claim {
   public:
    Claim(Claim&& other) noexcept;
    Claim& operator=(Claim&&) = delete;
    ~Claim();
    const std::string& output_template() const { return template_; }

   private:
    friend class OutputNames;
    Claim(OutputNames* names, std::pair<std::string, long long> held, std::string output_template)
        : names_(names), held_(std::move(held)), template_(std::move(output_template)) {}
    OutputNames* names_;  // null once moved from, or when nothing is held
    std::pair<std::string, long long> held_;
    std::string template_;
  };

  // The template for a download of `video_id` ("" when unknown: the name
  // then always carries the quality) in `mode` at `quality`, into `folder`.
  // The history's entries tell which quality an existing file has. Lists
  // the folder; takes the lock only to check and record the downloads that
  // are running.
  Claim claim(const std::filesystem::path& folder, const std::string& video_id, MediaMode mode,
              long long quality, const std::vector<HistoryItem>& history);

 private:
  std::mutex lock_;
  // (video id and mode, quality) of each running download that uses the plain name.
  std::multiset<std::pair<std::string, long long>> plain_in_use_;
};

}  // namespace quorvane
