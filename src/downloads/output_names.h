#pragma once
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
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
    // What every file of this download carries in its name, finished or
    // partial: "[id]." with the plain name, "[id] 360p." with the quality;
    // "" when the video's id is not known.
    const std::string& name_part() const { return name_part_; }

   private:
    friend class OutputNames;
    Claim(OutputNames* names, std::optional<std::pair<std::string, long long>> plain, std::string output_template,
          std::string name_part)
        : names_(names), plain_(std::move(plain)), template_(std::move(output_template)),
          name_part_(std::move(name_part)) {}
    OutputNames* names_;  // null once moved from, or when nothing is held
    std::optional<std::pair<std::string, long long>> plain_;  // held in plain_in_use_
    std::string template_;
    std::string name_part_;  // held in parts_in_use_ unless ""
  };

  // Leave to remove the partial files of a claim's name part. A video's
  // plain name may be held by a download in each mode at once, and their
  // partial files carry the same name part; a download of the same quality
  // may start as a cancelled one ends. So the files are removed only while
  // no other running download holds the name part; meanwhile a new
  // download of the video takes the name with its quality when it would
  // otherwise carry that part. A removal that has to wait is owed to the name
  // part: the last download holding it is given it as it ends.
  class PartialRemoval {
   public:
    PartialRemoval(const PartialRemoval&) = delete;
    PartialRemoval& operator=(const PartialRemoval&) = delete;
    ~PartialRemoval();
    bool allowed() const { return names_ != nullptr; }

   private:
    friend class OutputNames;
    PartialRemoval(OutputNames* names, std::string name_part) : names_(names), name_part_(std::move(name_part)) {}
    OutputNames* names_;  // null when the files are not to be removed now
    std::string name_part_;
  };

  // Whether the download holding `claim`, which has ended, removes the
  // partial files of its name part now: when `wanted` (its end calls for
  // it) or a removal is owed to that part, and no other running download
  // holds it. Takes the lock only to check and record.
  PartialRemoval remove_partials(const Claim& claim, bool wanted);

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
  std::multiset<std::string> parts_in_use_;  // the name part of each running download
  std::set<std::string> removal_owed_;       // name parts whose partial files are to go
  std::set<std::string> removing_;           // name parts whose partial files are going now
};

// True when `extension` (without its dot) is one a finished file of `mode` can have.
bool is_final_extension(MediaMode mode, std::string_view extension);

}  // namespace quorvane
