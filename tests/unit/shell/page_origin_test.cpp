#include "shell/page_origin.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

constexpr const char* OWN = "http://127.0.0.1:5179/";

const char* name_of(NavigationStep step) {
  switch (step) {
    case NavigationStep::Allow: return "allow";
    case NavigationStep::OpenInBrowser: return "browser";
    case NavigationStep::Refuse: return "refuse";
  }
  return "?";
}

TEST(PageOrigin, KeepsOnlyOurOwnOriginComparedWholeAndHandsOtherWebLinksToTheBrowser) {
  const struct {
    const char* address;
    NavigationStep step;
  } cases[] = {
      // Our page, any path, query or fragment, and the spellings of the same origin.
      {"http://127.0.0.1:5179/", NavigationStep::Allow},
      {"http://127.0.0.1:5179", NavigationStep::Allow},
      {"http://127.0.0.1:5179/api/history?x=1#top", NavigationStep::Allow},
      {"http://127.0.0.1:5179?q", NavigationStep::Allow},
      {"HTTP://127.0.0.1:5179/", NavigationStep::Allow},
      {"http://127.0.0.1:05179/", NavigationStep::Allow},
      // Ports that share a prefix, or that are missing or other.
      {"http://127.0.0.1:51790/", NavigationStep::OpenInBrowser},
      {"http://127.0.0.1:517/", NavigationStep::OpenInBrowser},
      {"http://127.0.0.1:5178/", NavigationStep::OpenInBrowser},
      {"http://127.0.0.1/", NavigationStep::OpenInBrowser},
      {"http://127.0.0.1:5179.evil.example/", NavigationStep::Refuse},
      // Another host that begins like ours, or hides behind it.
      {"http://127.0.0.10:5179/", NavigationStep::OpenInBrowser},
      {"http://localhost:5179/", NavigationStep::OpenInBrowser},
      {"http://127.0.0.1.evil.example:5179/", NavigationStep::OpenInBrowser},
      {"http://evil.example\\@127.0.0.1:5179/", NavigationStep::OpenInBrowser},
      {"http://evil.example/http://127.0.0.1:5179/", NavigationStep::OpenInBrowser},
      // A user name or password: never ours, whichever host comes after it.
      {"http://127.0.0.1:5179@evil.example/", NavigationStep::Refuse},
      {"http://user:secret@127.0.0.1:5179/", NavigationStep::Refuse},
      // Another scheme on our host and port.
      {"https://127.0.0.1:5179/", NavigationStep::OpenInBrowser},
      {"ws://127.0.0.1:5179/", NavigationStep::Refuse},
      {"file:///etc/passwd", NavigationStep::Refuse},
      {"javascript:alert(1)", NavigationStep::Refuse},
      {"data:text/html,hi", NavigationStep::Refuse},
      {"about:blank", NavigationStep::Refuse},
      {"mailto:someone@example.com", NavigationStep::Refuse},
      {"blob:http://127.0.0.1:5179/1234", NavigationStep::Refuse},
      // Other web pages.
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", NavigationStep::OpenInBrowser},
      {"HTTPS://Example.COM", NavigationStep::OpenInBrowser},
      {"https://[2001:db8::1]:8443/", NavigationStep::OpenInBrowser},
      // Damaged addresses.
      {"", NavigationStep::Refuse},
      {"http:", NavigationStep::Refuse},
      {"http:/127.0.0.1:5179/", NavigationStep::Refuse},
      {"http://", NavigationStep::Refuse},
      {"http://:5179/", NavigationStep::Refuse},
      {"http://127.0.0.1:99999/", NavigationStep::Refuse},
      {"http://127.0.0.1:5x79/", NavigationStep::Refuse},
      {"http://127.0.0.1:-1/", NavigationStep::Refuse},
      {"http://[::1/", NavigationStep::Refuse},
      {"http://[::1]x/", NavigationStep::Refuse},
      {"http://exa mple.com/", NavigationStep::Refuse},
      {"http://%31%32%37.0.0.1:5179/", NavigationStep::Refuse},
      {"127.0.0.1:5179", NavigationStep::Refuse},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.address);
    EXPECT_STREQ(name_of(navigation_step(OWN, test.address)), name_of(test.step));
  }
}

TEST(PageOrigin, ComparesSchemeHostAndPortWithDefaultPortsCaseAndIpv6Literals) {
  const struct {
    const char* own;
    const char* address;
    bool same;
  } cases[] = {
      {"http://127.0.0.1/", "http://127.0.0.1:80/", true},
      {"http://127.0.0.1:80/", "http://127.0.0.1/x", true},
      {"http://127.0.0.1:/", "http://127.0.0.1/", true},
      {"https://127.0.0.1/", "https://127.0.0.1:443/", true},
      {"https://127.0.0.1/", "http://127.0.0.1:443/", false},
      {"http://127.0.0.1:443/", "https://127.0.0.1/", false},
      {"http://LocalHost:8080/", "http://localhost:8080/", true},
      {"http://[::1]:5179/", "http://[::1]:5179/page", true},
      {"http://[::1]:5179/", "http://[::1]:51790/", false},
      {"http://[::1]/", "http://[::1]:80/", true},
      {"http://[::1]:5179/", "http://[::2]:5179/", false},
      {"http://[::1]:5179/", "http://127.0.0.1:5179/", false},
      {"http://[ABCD::1]:5179/", "http://[abcd::1]:5179/", true},
      // Our own page that is no web address has no origin to match.
      {"", "http://127.0.0.1:5179/", false},
      {"file:///page.html", "file:///page.html", false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.own) + " / " + test.address);
    EXPECT_EQ(is_own_page(test.own, test.address), test.same);
  }
}

TEST(PageOrigin, SpellsTheOriginOut) {
  EXPECT_EQ(page_origin("HTTP://Example.COM/a"), (PageOrigin{"http", "example.com", 80}));
  EXPECT_EQ(page_origin("https://[::1]:8443?x"), (PageOrigin{"https", "[::1]", 8443}));
  EXPECT_EQ(page_origin("http://h:0/"), (PageOrigin{"http", "h", 0}));
  EXPECT_EQ(page_origin(std::string("http://") + std::string(9000, 'a') + "/"), std::nullopt);
}

}  // namespace
}  // namespace quorvane
