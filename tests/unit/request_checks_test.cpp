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
      {"[::1]", true},             {"[::1]:5179", true},       {"localhost:anything", true},
      {"[::1]junk", true},         {"", false},                {"::1", false},
      {"127.0.0.2", false},        {"192.168.1.20:5179", false}, {"my-mac.local", false},
      {"localhost.evil.com", false}, {"evil.com:localhost", false}, {"[::2]:5179", false},
      {"[::1", false},             {" localhost", false},      {"127.0.0.1.nip.io", false},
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
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.origin);
    EXPECT_EQ(is_loopback_origin(test.origin), test.accepted);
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
