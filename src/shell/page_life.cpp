#include "shell/page_life.h"

#include <utility>

namespace quorvane {

std::optional<std::string> PageLife::link_given(std::string link) {
  if (loaded_) return link;
  if (waiting_.size() == MAX_WAITING_LINKS) waiting_.erase(waiting_.begin());
  waiting_.push_back(std::move(link));
  return std::nullopt;
}

std::vector<std::string> PageLife::loaded() {
  loaded_ = true;
  ends_since_load_ = 0;
  return std::exchange(waiting_, {});
}

PageLife::AfterEnd PageLife::content_ended() {
  loaded_ = false;
  ++ends_since_load_;
  AfterEnd after;
  after.reload = ends_since_load_ < MAX_ENDS_BEFORE_A_LOAD;
  // Giving up is said too, even after the first end was.
  after.tell = !told_ || !after.reload;
  told_ = true;
  return after;
}

}  // namespace quorvane
