#include "shell/page_life.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane {
namespace {

using Links = std::vector<std::string>;

TEST(PageLife, LinksWaitForTheLoadedPageInOrderAndGoStraightThroughAfterwards) {
  PageLife page;
  EXPECT_EQ(page.link_given("a"), std::nullopt);
  EXPECT_EQ(page.link_given("b"), std::nullopt);
  EXPECT_EQ(page.loaded(), (Links{"a", "b"}));
  EXPECT_EQ(page.link_given("c"), "c");
  EXPECT_EQ(page.loaded(), Links{});  // a load after another gives nothing twice
  // Gone with the content process: links wait again for the next load.
  page.content_ended();
  EXPECT_EQ(page.link_given("d"), std::nullopt);
  EXPECT_EQ(page.loaded(), Links{"d"});
  // And while the page is being replaced by a load of its own.
  page.load_began();
  EXPECT_EQ(page.link_given("e"), std::nullopt);
  EXPECT_EQ(page.loaded(), Links{"e"});
}

TEST(PageLife, KeepsOnlyTheNewestLinksWhileThePageIsAway) {
  PageLife page;
  for (std::size_t i = 0; i < PageLife::MAX_WAITING_LINKS + 3; ++i) page.link_given(std::to_string(i));
  const Links waiting = page.loaded();
  ASSERT_EQ(waiting.size(), PageLife::MAX_WAITING_LINKS);
  EXPECT_EQ(waiting.front(), "3");
  EXPECT_EQ(waiting.back(), std::to_string(PageLife::MAX_WAITING_LINKS + 2));
}

// The answers to a run of events, as letters: L loaded, A asked to load
// again; for an end E, R reload and tell, r reload quietly, G give up (told).
std::string steps_for(const std::string& events) {
  PageLife page;
  std::string steps;
  for (const char event : events) {
    if (event == 'L') {
      page.loaded();
      steps += 'L';
      continue;
    }
    if (event == 'A') {
      page.load_asked();
      steps += 'A';
      continue;
    }
    const PageLife::AfterEnd after = page.content_ended();
    steps += after.reload ? (after.tell ? 'R' : 'r') : (after.tell ? 'G' : '?');
  }
  return steps;
}

TEST(PageLife, ReloadsAfterTheContentProcessEndsSaysSoOnceAndStopsAfterEndsWithoutALoad) {
  const struct {
    std::string events;
    std::string steps;
  } cases[] = {
      {"LE", "LR"},
      {"LELELE", "LRLrLr"},
      {"LEEL", "LRrL"},
      {"LEEE", "LRrG"},
      {"EEE", "RrG"},
      {"LELEEE", "LRLrrG"},
      {"EEEAE", "RrGAr"},
      {"EEEAEEE", "RrGArrG"},
      {"EEEAL", "RrGAL"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.events);
    EXPECT_EQ(steps_for(test.events), test.steps);
  }
}

}  // namespace
}  // namespace quorvane
