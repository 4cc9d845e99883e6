#include "downloads/output_names.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "engine/engine_settings.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// True when the history says the file `name` holds `mode` at `quality`.
bool history_says_same(const std::vector<HistoryItem>& history, const std::string& name, MediaMode mode,
                       long long quality) {
  return std::any_of(history.begin(), history.end(), [&](const HistoryItem& item) {
    const auto* entry = std::get_if<HistoryEntry>(&item);
    return entry != nullptr && entry->filename == name && entry->mode == mode &&
           entry->quality == quality;
  });
}

// True when `folder` holds a file under the plain name of `video_id` in
// `mode` that is not known to be of `quality`.
bool plain_name_taken(const fs::path& folder, const std::string& video_id, MediaMode mode, long long quality,
                      const std::vector<HistoryItem>& history) {
  const std::string marker = "[" + video_id + "]";
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || !std::string_view(name).substr(0, dot).ends_with(marker)) continue;
    if (!is_final_extension(mode, std::string_view(name).substr(dot + 1))) continue;
    if (!history_says_same(history, name, mode, quality)) return true;
  }
  return false;
}

// "360p" for a video height, "192 kbps" for an MP3 bitrate: what a file name
// carries when it must tell its quality.
std::string file_name_quality(MediaMode mode, long long quality) {
  return std::to_string(quality) + (mode == MediaMode::Audio ? " kbps" : "p");
}

}  // namespace

bool is_final_extension(MediaMode mode, std::string_view extension) {
  if (mode == MediaMode::Audio) return extension == "mp3";
  constexpr std::array<std::string_view, 3> VIDEO = {"mp4", "webm", "mkv"};
  return std::find(VIDEO.begin(), VIDEO.end(), extension) != VIDEO.end();
}

OutputNames::Claim::Claim(Claim&& other) noexcept
    : names_(std::exchange(other.names_, nullptr)),
      plain_(std::move(other.plain_)),
      template_(std::move(other.template_)),
      name_part_(std::move(other.name_part_)) {}

OutputNames::Claim::~Claim() {
  if (names_ == nullptr) return;
  const std::lock_guard<std::mutex> hold(names_->lock_);
  if (plain_) names_->plain_in_use_.erase(names_->plain_in_use_.find(*plain_));
  if (!name_part_.empty()) names_->parts_in_use_.erase(names_->parts_in_use_.find(name_part_));
}

OutputNames::Claim OutputNames::claim(const fs::path& folder, const std::string& video_id, MediaMode mode,
                                      long long quality, const std::vector<HistoryItem>& history) {
  const std::string with_quality = "%(title).160B [%(id)s] " + file_name_quality(mode, quality) + ".%(ext)s";
  if (video_id.empty()) return Claim(nullptr, std::nullopt, with_quality, "");
  const std::string quality_part = "[" + video_id + "] " + file_name_quality(mode, quality) + ".";
  const bool taken = plain_name_taken(folder, video_id, mode, quality, history);
  std::pair<std::string, long long> held{video_id + " " + std::string(to_string(mode)), quality};
  const std::string plain_part = "[" + video_id + "].";
  const std::lock_guard<std::mutex> hold(lock_);
  const auto running = plain_in_use_.lower_bound({held.first, 0});
  const bool busy = running != plain_in_use_.end() && running->first == held.first && running->second != quality;
  // Partial files of the plain name being removed must not be taken for this download's.
  if (taken || busy || removing_.contains(plain_part)) {
    parts_in_use_.insert(quality_part);
    return Claim(this, std::nullopt, with_quality, quality_part);
  }
  plain_in_use_.insert(held);
  parts_in_use_.insert(plain_part);
  return Claim(this, std::move(held), PLAIN_OUTPUT_TEMPLATE, plain_part);
}

OutputNames::PartialRemoval OutputNames::remove_partials(const Claim& claim, bool wanted) {
  const std::string& part = claim.name_part_;
  if (part.empty() || claim.names_ != this) return PartialRemoval(nullptr, {});
  const std::lock_guard<std::mutex> hold(lock_);
  const bool owed = removal_owed_.contains(part);
  if (!wanted && !owed) return PartialRemoval(nullptr, {});
  if (parts_in_use_.count(part) > 1 || removing_.contains(part)) {  // another download writes them now
    removal_owed_.insert(part);
    return PartialRemoval(nullptr, {});
  }
  removal_owed_.erase(part);
  removing_.insert(part);
  return PartialRemoval(this, part);
}

OutputNames::PartialRemoval::~PartialRemoval() {
  if (names_ == nullptr) return;
  const std::lock_guard<std::mutex> hold(names_->lock_);
  names_->removing_.erase(name_part_);
}

}  // namespace quorvane
