#include "support/opener_calls.h"

#include <fstream>
#include <string>

#include "support/eventually.h"

namespace quorvane::testing {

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

}  // namespace quorvane::testing
