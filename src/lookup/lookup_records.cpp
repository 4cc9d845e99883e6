#include "lookup/lookup_records.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <set>
#include <system_error>

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// The seconds after `marker` in `address`, when digits follow it.
std::optional<long long> number_after(std::string_view address, std::string_view marker) {
  std::optional<long long> earliest;
  for (std::size_t at = address.find(marker); at != std::string_view::npos; at = address.find(marker, at + 1)) {
    const char* begin = address.data() + at + marker.size();
    const char* end = address.data() + address.size();
    long long seconds = 0;
    const auto [stop, error] = std::from_chars(begin, end, seconds);
    if (error == std::errc() && stop != begin && seconds > 0) earliest = std::min(earliest.value_or(seconds), seconds);
  }
  return earliest;
}

std::optional<long long> expiry_of(std::string_view address) {
  std::optional<long long> earliest;
  for (const std::string_view marker : {"?expire=", "&expire=", "/expire/"}) {
    if (const auto seconds = number_after(address, marker)) earliest = std::min(earliest.value_or(*seconds), *seconds);
  }
  return earliest;
}

// Writes `text` to a new file only this user may read, then gives it `name`
// in one step, so the engine never reads half a record.
bool write_private_file(const fs::path& name, const std::string& text) {
  const fs::path part = name.string() + ".part";
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const bool whole = written == text.size() && ::close(fd) == 0;
  std::error_code error;
  if (whole) fs::rename(part, name, error);
  if (!whole || error) fs::remove(part, error);
  return whole && !error;
}

}  // namespace

std::optional<LookupRecords::Clock::time_point> media_expiry(const Json& record) {
  std::optional<long long> earliest;
  const auto consider = [&](const Json& holder) {
    for (const char* field : {"url", "manifest_url", "fragment_base_url"}) {
      const auto found = holder.find(field);
      if (found == holder.end() || !found->is_string()) continue;
      if (const auto seconds = expiry_of(found->get_ref<const std::string&>())) {
        earliest = std::min(earliest.value_or(*seconds), *seconds);
      }
    }
  };
  if (!record.is_object()) return std::nullopt;
  consider(record);
  for (const char* list : {"formats", "requested_formats"}) {
    const auto formats = record.find(list);
    if (formats == record.end() || !formats->is_array()) continue;
    for (const Json& format : *formats) {
      if (format.is_object()) consider(format);
    }
  }
  if (!earliest) return std::nullopt;
  return LookupRecords::Clock::time_point(std::chrono::seconds(*earliest));
}

void LookupRecords::keep(const std::string& video_id, const Json& record, const VideoCard& card,
                         Clock::time_point now) {
  if (!video_id.empty()) {
    std::lock_guard lock(mutex_);
    if (cards_.insert_or_assign(video_id, card).second) card_order_.push_back(video_id);
    if (card_order_.size() > MAX_CARDS) {
      cards_.erase(card_order_.front());
      card_order_.erase(card_order_.begin());
    }
  }
  Clock::time_point usable_until = now + KEEP_FOR;
  if (const auto expiry = media_expiry(record)) usable_until = std::min(usable_until, *expiry - EXPIRY_MARGIN);
  if (video_id.empty() || usable_until <= now) return;

  std::error_code error;
  fs::create_directories(folder_, error);
  fs::permissions(folder_, fs::perms::owner_all, error);
  fs::path file;
  {
    std::lock_guard lock(mutex_);
    // Apart from other records of this video, and from another run's.
    file = folder_ / (video_id + "-" + std::to_string(::getpid()) + "-" + std::to_string(++written_) + ".info.json");
  }
  if (!write_private_file(file, to_json_text(record))) return;

  std::vector<fs::path> unused;
  std::set<fs::path> named;
  {
    std::lock_guard lock(mutex_);
    const auto old = entries_.find(video_id);
    if (old != entries_.end()) unused.push_back(old->second.file);
    entries_[video_id] = Entry{file, card, now, usable_until};
    const auto pruned = prune(now);
    unused.insert(unused.end(), pruned.begin(), pruned.end());
    for (const auto& [id, entry] : entries_) named.insert(entry.file);
  }
  for (const fs::path& path : unused) fs::remove(path, error);
  remove_stale_files(named, now);
}

const LookupRecords::Entry* LookupRecords::usable(const std::string& video_id, Clock::time_point now) const {
  const auto found = entries_.find(video_id);
  // A clock set back makes the entry's age unknown.
  if (found == entries_.end() || now >= found->second.usable_until || now < found->second.looked_up_at) {
    return nullptr;
  }
  return &found->second;
}

std::optional<VideoCard> LookupRecords::known_card(const std::string& video_id) const {
  std::lock_guard lock(mutex_);
  const auto found = cards_.find(video_id);
  if (found == cards_.end()) return std::nullopt;
  return found->second;
}

std::optional<VideoCard> LookupRecords::recent_card(const std::string& video_id, Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  const Entry* entry = usable(video_id, now);
  if (entry == nullptr || now >= entry->looked_up_at + CARD_FOR) return std::nullopt;
  return entry->card;
}

std::optional<fs::path> LookupRecords::record_file(const std::string& video_id, Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  const Entry* entry = usable(video_id, now);
  if (entry == nullptr) return std::nullopt;
  return entry->file;
}

void LookupRecords::forget(const std::string& video_id) {
  fs::path file;
  {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(video_id);
    if (found == entries_.end()) return;
    file = found->second.file;
    entries_.erase(found);
  }
  std::error_code error;
  fs::remove(file, error);
}

std::vector<fs::path> LookupRecords::prune(Clock::time_point now) {
  std::vector<fs::path> unused;
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    if (now >= entry->second.usable_until) {
      unused.push_back(entry->second.file);
      entry = entries_.erase(entry);
    } else {
      ++entry;
    }
  }
  while (entries_.size() > MAX_RECORDS) {
    const auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
      return a.second.looked_up_at < b.second.looked_up_at;
    });
    unused.push_back(oldest->second.file);
    entries_.erase(oldest);
  }
  return unused;
}

void LookupRecords::remove_stale_files(const std::set<fs::path>& named, Clock::time_point now) const {
  std::error_code error;
  for (fs::directory_iterator file(folder_, error), end; !error && file != end; file.increment(error)) {
    std::error_code age_error;
    const auto modified = fs::last_write_time(file->path(), age_error);
    if (!named.contains(file->path()) && !age_error &&
        std::chrono::file_clock::to_sys(modified) + KEEP_FOR < now) {
      fs::remove(file->path(), age_error);
    }
  }
}

}  // namespace quorvane
