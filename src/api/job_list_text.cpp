#include "api/job_list_text.h"

#include "api/job_view_json.h"
#include "common/json_text.h"

namespace quorvane {

std::shared_ptr<const std::string> JobListText::current() {
  const std::lock_guard<std::mutex> hold(lock_);
  if (text_ && revision_ == jobs_.revision()) return text_;
  JobTable::Snapshot snapshot = jobs_.snapshot();
  Json items = Json::array();
  for (const JobRecord& job : snapshot.records) items.push_back(to_list_json(job));
  text_ = std::make_shared<const std::string>(to_json_text(Json{{"items", std::move(items)}}));
  revision_ = snapshot.revision;
  return text_;
}

}  // namespace quorvane
