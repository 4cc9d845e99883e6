#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// The window's page from load to load: links handed over by another start
// of the app wait until the page has loaded, and a web content process that
// ends gets the page loaded again, said once per run. A content process
// that ends again and again before the page loads is not restarted for
// ever. Main thread.
class PageLife {
 public:
  static constexpr std::size_t MAX_WAITING_LINKS = 16;
  static constexpr int MAX_ENDS_BEFORE_A_LOAD = 3;

  // A link for the page: given back to hand over now when the page is
  // loaded, else kept (the oldest dropped beyond MAX_WAITING_LINKS).
  std::optional<std::string> link_given(std::string link);
  // The page is being replaced (a load began): links wait for the new one.
  void load_began() { loaded_ = false; }
  // The page has loaded: the links kept meanwhile, oldest first.
  std::vector<std::string> loaded();

  struct AfterEnd {
    bool reload = false;  // load the page again
    bool tell = false;    // say so (the first end in this run only)
  };
  // The web content process ended: the page is gone until it loads again.
  AfterEnd content_ended();
  // The user asked for the page again after it was given up: the next ends
  // are counted afresh.
  void load_asked() { ends_since_load_ = 0; }

  bool page_loaded() const { return loaded_; }

 private:
  bool loaded_ = false;
  bool told_ = false;
  int ends_since_load_ = 0;
  std::vector<std::string> waiting_;
};

}  // namespace quorvane
