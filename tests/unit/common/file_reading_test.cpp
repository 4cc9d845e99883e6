#include "common/file_reading.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <utility>

#include "support/temp_folder.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

TEST(FileReading, ReadsOnlyRegularFilesAndNeverWaits) {
  const TempFolder temp;
  const fs::path folder = temp.path();
  std::ofstream(folder / "file.txt", std::ios::binary) << "hello\n";
  std::ofstream(folder / "empty.txt", std::ios::binary);
  fs::create_symlink(folder / "file.txt", folder / "link.txt");
  fs::create_directory(folder / "sub");
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((folder / "fed fifo").c_str(), 0644), 0);
  // A writer stands ready with bytes: the FIFO still is no file.
  int writer_side = ::open((folder / "fed fifo").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer_side, 0);
  ASSERT_EQ(::write(writer_side, "[]", 2), 2);

  const struct {
    const char* what;
    fs::path path;
    std::size_t max_bytes;
    std::optional<std::string> expected;
  } cases[] = {
      {"a file", folder / "file.txt", SIZE_MAX, "hello\n"},
      {"a file of exactly the limit", folder / "file.txt", 6, "hello\n"},
      {"a file over the limit", folder / "file.txt", 5, std::nullopt},
      {"an empty file", folder / "empty.txt", SIZE_MAX, ""},
      {"a link to a file", folder / "link.txt", SIZE_MAX, "hello\n"},
      {"missing", folder / "missing.txt", SIZE_MAX, std::nullopt},
      {"a folder", folder / "sub", SIZE_MAX, std::nullopt},
      {"a FIFO without a writer", folder / "fifo", SIZE_MAX, std::nullopt},
      {"a FIFO with a writer", folder / "fed fifo", SIZE_MAX, std::nullopt},
      {"a device", "/dev/null", SIZE_MAX, std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    auto reading = std::async(std::launch::async, [&] { return read_whole_file(test.path, test.max_bytes); });
    if (reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "still waiting";
      // Lets a FIFO's reader go: a writer comes and goes, and the waiting one goes too.
      const int other_end = ::open(test.path.c_str(), O_WRONLY | O_NONBLOCK);
      if (other_end >= 0) ::close(other_end);
      if (writer_side >= 0) ::close(std::exchange(writer_side, -1));
    }
    EXPECT_EQ(reading.get(), test.expected);
  }
  if (writer_side >= 0) ::close(writer_side);
}

}  // namespace
}  // namespace quorvane
