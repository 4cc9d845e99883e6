#include "common/file_lock.h"

#include <gtest/gtest.h>

#include <optional>
#include <system_error>

#include "support/lock_holder.h"
#include "support/temp_folder.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

std::error_code lock_error(const fs::path& file, milliseconds wait) {
  try {
    const FileLock lock(file, steady_clock::now() + wait);
    return {};
  } catch (const std::system_error& failure) {
    return failure.code();
  }
}

// Another FileLock in this process excludes as another process does, and
// each gives up once its wait is over.
TEST(FileLock, HoldersExcludeEachOtherHereAndInOtherProcesses) {
  const TempFolder temp;
  const fs::path file = temp.path() / "settings.lock";
  EXPECT_EQ(lock_error(file, milliseconds(0)), std::error_code());  // created when missing
  EXPECT_TRUE(fs::exists(file));
  {
    std::optional<FileLock> here;
    here.emplace(file, steady_clock::now());
    EXPECT_EQ(lock_error(file, milliseconds(50)), std::errc::timed_out);
    here.reset();
    EXPECT_EQ(lock_error(file, milliseconds(0)), std::error_code());
  }
  {
    testing::LockHolder other_process(file);
    EXPECT_EQ(lock_error(file, milliseconds(50)), std::errc::timed_out);
    other_process.release();
    EXPECT_EQ(lock_error(file, milliseconds(0)), std::error_code());
  }
  // A lock file that cannot be made fails at once, and not for the time.
  const std::error_code missing = lock_error(temp.path() / "missing" / "settings.lock", milliseconds(0));
  EXPECT_TRUE(missing);
  EXPECT_NE(missing, std::errc::timed_out);
}

}  // namespace
}  // namespace quorvane
