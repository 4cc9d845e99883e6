#include "downloads/output_names.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "engine/engine_settings.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// The extensions a finished file of each mode can have.
bool is_extension_of(MediaMode mode, std::string_view extension) {
  if (mode == MediaMode::Audio) return extension == "mp3";
  constexpr std::array<std::string_view, 3> VIDEO = {"mp4", "webm", "mkv"};
  return std::find(VIDEO.begin(), VIDEO.end(), extension) != VIDEO.end();
}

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
    if (!is_extension_of(mode, std::string_view(name).substr(dot + 1))) continue;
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

OutputNames::Claim::Claim(Claim&& other) noexcept
    : names_(std::exchange(other.names_, nullptr)), held_(std::move(other.held_)), template_(std::move(other.template_)) {}

OutputNames::Claim::~Claim() {
  if (names_ == nullptr) return;
  const std::lock_guard<std::mutex> hold(names_->lock_);
  names_->plain_in_use_.erase(names_->plain_in_use_.find(held_));
}

OutputNames::Claim OutputNames::claim(const fs::path& folder, const std::string& video_id, MediaMode mode,
                                      long long quality, const std::vector<HistoryItem>& history) {
  const std::string with_quality = "%(title).160B [%(id)s] " + file_name_quality(mode, quality) + ".%(ext)s";
  if (video_id.empty() || plain_name_taken(folder, video_id, mode, quality, history)) {
    return Claim(nullptr, {}, with_quality);
  }
  std::pair<std::string, long long> held{video_id + " " + std::string(to_string(mode)), quality};
  const std::lock_guard<std::mutex> hold(lock_);
  const auto running = plain_in_use_.lower_bound({held.first, 0});
  if (running != plain_in_use_.end() && running->first == held.first && running->second != quality) {
    return Claim(nullptr, {}, with_quality);
  }
  plain_in_use_.insert(held);
  return Claim(this, std::move(held), PLAIN_OUTPUT_TEMPLATE);
}

}  // namespace quorvane
