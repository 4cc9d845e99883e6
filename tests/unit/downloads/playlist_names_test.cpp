#include "downloads/playlist_names.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

TEST(PlaylistNames, TheFolderIsNamedAfterTheListAsFilesAreAfterVideos) {
  const struct {
    std::string title;
    std::string folder;
  } cases[] = {
      {"Road trip songs", "Road trip songs"},
      {"AC/DC: best of?", "AC\u29F8DC\uFF1A best of\uFF1F"},
      {"a\\b*c\"d<e>f|g", "a\u29F9b\uFF0Ac\uFF02d\uFF1Ce\uFF1Ef\uFF5Cg"},
      {"tab\there\nand line", "tabhereand line"},
      {"..hidden", "hidden"},
      {"..", "Untitled playlist"},
      {"/", "\u29F8"},
      {"  trailing . . ", "trailing"},
      {"", "Untitled playlist"},
      {"\x01\x02", "Untitled playlist"},
      {std::string(200, 'x'), std::string(160, 'x')},
      // Cut on a character's edge: 159 bytes, then a 3-byte character that would pass 160.
      {std::string(159, 'x') + "\u00e9\u00e9", std::string(159, 'x')},
      {std::string(158, 'x') + "\u00e9\u00e9", std::string(158, 'x') + "\u00e9"},
      {std::string(158, 'x') + " .y", std::string(158, 'x')},  // what the cut leaves at the end goes too
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.title);
    EXPECT_EQ(playlist_folder_name(test.title), test.folder);
  }
}

TEST(PlaylistNames, TheIndexPrefixHasTheDigitsTheListNeeds) {
  const struct {
    int index;
    long long count;
    const char* prefix;
  } cases[] = {
      {3, 24, "03 - "}, {1, 1, "01 - "}, {24, 24, "24 - "}, {7, 150, "007 - "}, {150, 150, "150 - "},
      {12, 5, "12 - "},  // a count that came short never cuts the index
      {1000, 2000, "1000 - "},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(index_prefix(test.index, test.count), test.prefix) << test.index << " of " << test.count;
  }
}

}  // namespace
}  // namespace quorvane
