#include "support/test_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/server_process.h"

namespace quorvane::testing {
namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& text, bool executable) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  if (executable) fs::permissions(path, fs::perms::owner_all);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string sha256_of(const fs::path& file) {
  TestProcess sum({file.string()}, {{"PATH", "/usr/bin:/bin"}}, "/usr/bin/sha256sum");
  EXPECT_EQ(sum.wait(std::chrono::seconds(60)), 0);  // some files are tens of MB
  return sum.out().substr(0, 64);
}

}  // namespace quorvane::testing
