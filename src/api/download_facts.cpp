#include "api/download_facts.h"

#include <variant>

#include "api/services.h"
#include "links/link_shape.h"

namespace quorvane {
namespace {

std::optional<DownloadMetadata> from_replaced_job(const DownloadRequest& request, const JobTable& jobs) {
  for (const JobRecord& record : jobs.copy_jobs()) {  // the latest first
    if (!has_ended(record.status) || record.status == JobStatus::Done || record.title.empty()) continue;
    if (!same_download_as(record, request)) continue;
    return DownloadMetadata{.id = request.video_id,
                            .title = record.title,
                            .channel = record.channel,
                            .thumbnail = record.thumbnail};
  }
  return std::nullopt;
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

}  // namespace

std::optional<DownloadMetadata> known_facts(const DownloadRequest& request, const Services& services) {
  if (auto facts = from_replaced_job(request, services.jobs)) return facts;
  if (auto facts = from_history(request, services.history)) return facts;
  return from_card(request, services.records);
}

}  // namespace quorvane
