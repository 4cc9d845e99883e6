#include "support/opener_calls.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/eventually.h"
#include "support/server_process.h"

namespace quorvane::testing {
namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void restore(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

}  // namespace

std::vector<Json> recorded_opener_calls(const std::filesystem::path& record, std::size_t at_least) {
  std::vector<Json> calls;
  eventually([&] {
    calls.clear();
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) calls.push_back(Json::parse(line));
    return calls.size() >= at_least;
  });
  return calls;
}

RecordingOpeners::RecordingOpeners(const std::filesystem::path& record)
    : path_(variable("PATH")), record_(variable("QUORVANE_OPEN_RECORD")) {
  ::setenv("PATH", test_path().c_str(), 1);
  ::setenv("QUORVANE_OPEN_RECORD", record.c_str(), 1);
}

RecordingOpeners::~RecordingOpeners() {
  restore("PATH", path_);
  restore("QUORVANE_OPEN_RECORD", record_);
}

}  // namespace quorvane::testing
