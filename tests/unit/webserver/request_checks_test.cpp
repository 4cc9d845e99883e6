#include "webserver/request_checks.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvane {
namespace {

TEST(LocalRequestOnly, AcceptsOnlyLoopbackNames) {
  const struct {
    std::string host;
    bool accepted;
  } cases[] = {
      {"localhost", true},         {"localhost:5179", true},   {"LOCALHOST", true},
      {"LocalHost:1", true},       {"127.0.0.1", true},        {"127.0.0.1:5179", true},
      {"[::1]", true},             {"[::1]:5179", true},       {"localhost:65535", true},
      // After the name, as after the bracket, only a port: "localhost:evil.com" names another host.
      {"localhost:anything", false}, {"localhost:evil.com", false}, {"127.0.0.1:99999", false},
      {"localhost:65536", false},  {"localhost:", false},      {"127.0.0.1:80:80", false},
      {"localhost:0", true},
      {"", false},                {"::1", false},
      {"127.0.0.2", false},        {"192.168.1.20:5179", false}, {"my-mac.local", false},
      {"localhost.evil.com", false}, {"evil.com:localhost", false}, {"[::2]:5179", false},
      {"[::1", false},             {" localhost", false},      {"127.0.0.1.nip.io", false},
      // After the bracket, only a port: anything else makes it another name.
      {"[::1]:1", true},           {"[::1]:65535", true},      {"[::1]junk", false},
      {"[::1]evil", false},        {"[::1].evil.com", false},  {"[::1]:", false},
      {"[::1]:5179x", false},      {"[::1]:-1", false},        {"[::1]:123456", false},
      {"[::1]:99999", false},
      {"[::1]:5179:80", false},    {"[::1]]", false},          {"[::1] ", false},
      // Brackets hold the IPv6 literal only.
      {"[localhost]", false},      {"[127.0.0.1]:5179", false}, {"[]", false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.host);
    EXPECT_EQ(is_local_host(test.host), test.accepted);
  }
}

TEST(LoopbackOrigin, AcceptsOnlyThisMachinesPlainHttpPages) {
  const struct {
    std::string origin;
    bool accepted;
  } cases[] = {
      {"http://127.0.0.1:5179", true},  {"http://127.0.0.1", true},   {"http://localhost:8080", true},
      {"HTTP://LOCALHOST", true},       {"http://[::1]:5179", true},  {"http://[::1]", true},
      {"null", false},                  {"", false},                  {"https://127.0.0.1:5179", false},
      {"http://evil.com", false},       {"http://localhost.evil.com", false},
      {"http://127.0.0.1.evil.com", false}, {"http://127.0.0.1:5179/", false},
      {"http://127.0.0.1:", false},     {"http://127.0.0.1:abc", false}, {"http://[::1", false},
      {"http://[localhost]", false},    {"http://::1", false},        {"file://", false},
      {"http://localhost:65535", true}, {"http://localhost:65536", false}, {"http://127.0.0.1:99999", false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.origin);
    EXPECT_EQ(is_loopback_origin(test.origin), test.accepted);
  }
}

TEST(ContentLength, OnlyPlainDigitsAreALength) {
  constexpr long long big = std::numeric_limits<long long>::max();
  const struct {
    std::string value;
    std::optional<long long> length;
  } cases[] = {
      {"0", 0},
      {"38", 38},
      {"0038", 38},
      {"65536", 65536},
      {"9223372036854775807", big},
      // Too large to hold reads as the largest, which every bound refuses.
      {"9223372036854775808", big},
      {"99999999999999999999999", big},
      {std::string(5000, '9'), big},
      {"", std::nullopt},
      {"+38", std::nullopt},
      {"-38", std::nullopt},
      {"-0", std::nullopt},
      {" 38", std::nullopt},
      {"38 ", std::nullopt},
      {"3 8", std::nullopt},
      {"3\t8", std::nullopt},
      {"38,38", std::nullopt},
      {"0x26", std::nullopt},
      {"38.0", std::nullopt},
      {"1_0", std::nullopt},
      {"1e3", std::nullopt},
      {"\xd9\xa3", std::nullopt},  // a digit outside ASCII
      {std::string("3\0" "8", 3), std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.value.substr(0, 30));
    EXPECT_EQ(parse_content_length(test.value), test.length);
  }
}

TEST(RequestPath, DropsQueryFragmentParametersAndAuthority) {
  const struct {
    std::string target;
    std::string path;
  } cases[] = {
      {"/api/health", "/api/health"},
      {"/api/health?x=1", "/api/health"},
      {"/api/health#top", "/api/health"},
      {"/api/health#a?b", "/api/health"},
      {"/api/health;v=1", "/api/health"},
      {"/a;b/c", "/a;b/c"},
      {"/api/%68ealth", "/api/%68ealth"},
      {"http://localhost:5179/api/health?x", "/api/health"},
      {"HTTP://localhost", ""},
      {"//host/api/health", "/api/health"},
      {"*", "*"},
      {"/", "/"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.target);
    EXPECT_EQ(request_path(test.target), test.path);
  }
}

}  // namespace
}  // namespace quorvane
