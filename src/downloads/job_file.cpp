#include "downloads/job_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "common/file_reading.h"
#include "common/file_replacement.h"
#include "common/json_text.h"
#include "common/sentences.h"
#include "common/utf8.h"
#include "downloads/download_request.h"
#include "downloads/playlist_names.h"
#include "links/link_shape.h"

namespace quorvane {
namespace {

// The id new_job_id gives: 32 lower-case hexadecimal digits. Anything else
// in the file was not written by us, and would not survive a link.
bool is_job_id(const std::string& id) {
  return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string text_member(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<JobRecord> job_from_json(const Json& element) {
  if (!element.is_object()) return std::nullopt;
  JobRecord job{.id = text_member(element, "id"), .url = text_member(element, "url")};
  const auto mode = parse_media_mode(text_member(element, "mode"));
  const auto quality = element.find("quality");
  if (!is_job_id(job.id) || job.url.empty() || !mode || quality == element.end() || !quality->is_number_integer()) {
    return std::nullopt;
  }
  job.mode = *mode;
  job.quality = quality->get<long long>();
  if (job.quality <= 0) return std::nullopt;
  if (const auto created = element.find("createdAt"); created != element.end() && created->is_number()) {
    job.created_at = created->get<double>();
  }
  job.title = metadata_text(text_member(element, "title"));
  job.channel = metadata_text(text_member(element, "channel"));
  job.thumbnail = metadata_text(text_member(element, "thumbnail"));
  // Read from the link again, as a new request's is: the file may have been edited.
  job.video_id = link_shape(job.url).video_id;
  if (const auto list = element.find("playlist"); list != element.end() && list->is_object()) {
    const auto index = list->find("index");
    const std::string list_id = metadata_text(text_member(*list, "id"));
    if (!list_id.empty() && index != list->end() && index->is_number_integer() && index->get<long long>() > 0 &&
        index->get<long long>() <= 1'000'000) {
      job.playlist = PlaylistPlace{list_id, metadata_text(text_member(*list, "title")), index->get<int>()};
      // Only a name the list's title could have given: the file may have been edited.
      const std::string folder = text_member(*list, "folder"), prefix = text_member(*list, "prefix");
      if (is_playlist_folder_name(folder) && is_index_prefix(prefix)) {
        job.folder_name = folder;
        job.name_prefix = prefix;
      }
    }
  }
  return job;
}

}  // namespace

bool kept_across_runs(const JobRecord& job) {
  return !has_ended(job.status) ||
         (job.status == JobStatus::Error && job.error_kind == FailureKind::Interrupted);
}

std::string job_file_text(const std::vector<JobRecord>& jobs) {
  Json list = Json::array();
  for (auto job = jobs.rbegin(); job != jobs.rend(); ++job) {
    if (!kept_across_runs(*job)) continue;
    list.push_back(Json{{"id", job->id},
                        {"createdAt", job->created_at},
                        {"url", job->url},
                        {"mode", std::string(to_string(job->mode))},
                        {"quality", job->quality},
                        {"title", job->title},
                        {"channel", job->channel},
                        {"thumbnail", job->thumbnail},
                        {"videoId", job->video_id}});
    if (job->playlist) {
      Json& place = list.back()["playlist"] =
          Json{{"id", job->playlist->id}, {"title", job->playlist->title}, {"index", job->playlist->index}};
      if (!job->folder_name.empty()) {
        place["folder"] = job->folder_name;
        place["prefix"] = job->name_prefix;
      }
    }
  }
  return to_json_text_indented(list, 1) + "\n";
}

LoadedJobs load_job_file(const std::filesystem::path& file) {
  LoadedJobs loaded;
  struct stat link {};
  // Missing, and no link to a missing file stands in its place either.
  if (::lstat(file.c_str(), &link) != 0 && errno == ENOENT) return loaded;
  loaded.damaged = true;
  const auto bytes = read_whole_file(file, MAX_JOB_FILE_BYTES);
  if (!bytes || !is_valid_utf8(*bytes)) return loaded;
  const Json value = parse_json_strict(*bytes);
  if (!value.is_array()) return loaded;
  loaded.damaged = false;
  for (const Json& element : value) {
    auto job = job_from_json(element);
    if (!job) continue;
    // One id once: a later copy would take the earlier one's place in the table.
    const bool seen = std::any_of(loaded.jobs.begin(), loaded.jobs.end(),
                                  [&](const JobRecord& other) { return other.id == job->id; });
    if (!seen) loaded.jobs.push_back(std::move(*job));
  }
  return loaded;
}

JobRecord interrupted_job(JobRecord job) {
  const Failure failure = sentences::INTERRUPTED;
  job.status = JobStatus::Error;
  job.percent.reset();
  job.detail = std::string(sentences::STOPPED);
  job.filename.reset();
  job.error = failure.sentence;
  job.error_kind = failure.kind;
  job.downloaded_bytes.reset();
  job.total_bytes.reset();
  job.place_in_line.reset();
  return job;
}

std::vector<JobRecord> restore_interrupted_jobs(const std::filesystem::path& file, JobTable& jobs) {
  LoadedJobs loaded = load_job_file(file);
  if (loaded.damaged) {
    try {
      keep_damaged_file(file);
    } catch (const std::exception&) {
      // Left where it is: the next list written replaces it, and the start goes on.
    }
    return {};
  }
  std::vector<JobRecord> restored;
  restored.reserve(loaded.jobs.size());
  for (JobRecord& job : loaded.jobs) {
    restored.push_back(interrupted_job(std::move(job)));
    jobs.enter_job(restored.back());
  }
  return restored;
}

}  // namespace quorvane
