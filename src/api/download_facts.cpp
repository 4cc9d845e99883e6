#include "api/download_facts.h"

#include <filesystem>
#include <system_error>
#include <variant>

#include "api/services.h"
#include "common/sentences.h"
#include "links/link_shape.h"

namespace quorvane {
namespace {

// The latest job of the same download that failed or was cancelled, which
// this one replaces, among those that `has` what the caller wants of it.
template <typename Has>
std::optional<JobRecord> replaced_job(const DownloadRequest& request, const JobTable& jobs, Has has) {
  for (JobRecord& record : jobs.copy_jobs()) {  // the latest first
    if (!has_ended(record.status) || record.status == JobStatus::Done || !has(record)) continue;
    if (same_download_as(record, request)) return std::move(record);
  }
  return std::nullopt;
}

std::optional<DownloadMetadata> from_replaced_job(const DownloadRequest& request, const JobTable& jobs) {
  const auto record = replaced_job(request, jobs, [](const JobRecord& job) { return !job.title.empty(); });
  if (!record) return std::nullopt;
  return DownloadMetadata{.id = request.video_id,
                          .title = record->title,
                          .channel = record->channel,
                          .thumbnail = record->thumbnail};
}

bool same_link(const std::string& saved, const DownloadRequest& request) {
  if (request.video_id.empty()) return saved == request.link;
  return link_shape(saved).video_id == request.video_id;
}

std::optional<DownloadMetadata> from_history(const DownloadRequest& request, const HistoryStore& history) {
  for (const HistoryItem& item : history.read_history()) {  // the latest first
    const auto* entry = std::get_if<HistoryEntry>(&item);
    if (entry == nullptr || !entry->url || entry->title.empty()) continue;
    if (entry->mode != request.mode || entry->quality != request.quality) continue;
    if (!same_link(*entry->url, request)) continue;
    return DownloadMetadata{.id = request.video_id,
                            .title = metadata_text(entry->title),
                            .channel = metadata_text(entry->channel),
                            .thumbnail = metadata_text(entry->thumbnail)};
  }
  return std::nullopt;
}

std::optional<DownloadMetadata> from_card(const DownloadRequest& request, const LookupRecords& records) {
  const auto card = records.known_card(request.video_id);
  if (!card) return std::nullopt;
  return DownloadMetadata{.id = card->id,
                          .title = metadata_text(card->title),
                          .channel = metadata_text(card->channel),
                          .thumbnail = metadata_text(card->thumbnail)};
}

// A chosen folder as the person knows it: its last part ("/" has none).
std::string folder_name(const std::filesystem::path& folder) {
  const std::filesystem::path last = folder.lexically_normal().filename();
  if (!last.empty()) return last.string();
  const std::filesystem::path parent = folder.lexically_normal().parent_path().filename();
  return parent.empty() ? folder.string() : parent.string();
}

}  // namespace

std::optional<DownloadMetadata> known_facts(const DownloadRequest& request, const Services& services) {
  if (auto facts = from_replaced_job(request, services.jobs)) return facts;
  if (auto facts = from_history(request, services.history)) return facts;
  return from_card(request, services.records);
}

void keep_replaced_place(DownloadRequest& request, const Services& services) {
  if (request.playlist) return;
  auto record = replaced_job(request, services.jobs, [](const JobRecord& job) { return job.playlist.has_value(); });
  if (!record) return;
  request.playlist = std::move(record->playlist);
  request.folder_name = std::move(record->folder_name);
  request.name_prefix = std::move(record->name_prefix);
}

std::optional<long long> expected_size(const DownloadRequest& request, const Services& services) {
  if (request.video_id.empty()) return std::nullopt;
  const auto card = services.records.known_card(request.video_id);
  if (!card) return std::nullopt;
  const auto& qualities = request.mode == MediaMode::Audio ? card->audio_qualities : card->video_qualities;
  for (const QualityOption& option : qualities) {
    if (option.value == request.quality) return option.size;
  }
  return std::nullopt;
}

std::optional<Failure> missing_room(const DownloadRequest& request, const Services& services,
                                    const FreeSpaceReader& read) {
  const auto size = expected_size(request, services);
  if (!size || *size <= 0) return std::nullopt;
  // Asked again while it waits or runs, the download is that job: nothing new needs room.
  for (const JobRecord& record : services.jobs.copy_jobs()) {
    if (!has_ended(record.status) && same_download_as(record, request)) return std::nullopt;
  }
  const DownloadFolders folders = download_folders(services.locations);
  const auto chosen = services.settings.current().download_folder;
  std::error_code error;
  // A chosen folder that has gone is the download's own failure to tell, not another disk's room.
  if (chosen && !std::filesystem::is_directory(*chosen, error)) return std::nullopt;
  const NamedFolder download_folder = chosen ? NamedFolder{*chosen, folder_name(*chosen)}
                                             : NamedFolder{folders.finished, std::string(sentences::DEFAULT_FOLDER_NAME)};
  return missing_space(static_cast<std::uintmax_t>(*size), download_folder,
                       NamedFolder{folders.partial, std::string(sentences::PARTIAL_FOLDER_NAME)}, read);
}

}  // namespace quorvane
