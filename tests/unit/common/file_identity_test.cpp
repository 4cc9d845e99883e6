#include "common/file_identity.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "common/file_replacement.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

TEST(FileIdentity, ChangesWithEveryReplacementAndEveryEditThatMovesTheSize) {
  const TempFolder temp;
  const fs::path file = temp.path() / "settings.json";
  const FileIdentity missing = identify_file(file);
  EXPECT_EQ(missing.error, ENOENT);

  testing::write_file(file, "{}");
  const FileIdentity first = identify_file(file);
  EXPECT_EQ(first.error, 0);
  EXPECT_NE(first, missing);
  EXPECT_EQ(identify_file(file), first);

  // The same bytes, in the same second: another file all the same.
  replace_file(temp.path() / "settings.tmp", file, "{}");
  const FileIdentity replaced = identify_file(file);
  EXPECT_NE(replaced, first);
  EXPECT_NE(replaced.inode, first.inode);

  testing::write_file(file, "{ }");  // in place
  EXPECT_NE(identify_file(file), replaced);
}

// An identity read well after the file's last change shows any later one; a
// recent one may not, since the times may be whole seconds.
TEST(FileIdentity, SettlesTwoSecondsAfterTheLastChange) {
  const struct {
    const char* what;
    FileIdentity identity;
    bool settled;
  } cases[] = {
      {"missing", {.error = ENOENT}, true},
      {"modified now", {.modified = 1000, .changed = 900}, false},
      {"changed now", {.modified = 900, .changed = 1000}, false},
      {"two seconds ago", {.modified = 998, .changed = 998}, false},
      {"three seconds ago", {.modified = 997, .changed = 997}, true},
      {"in the future", {.modified = 1005, .changed = 1005}, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(is_settled(test.identity, 1000), test.settled);
  }
}

}  // namespace
}  // namespace quorvane
