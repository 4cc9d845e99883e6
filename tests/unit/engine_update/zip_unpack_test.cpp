#include "engine_update/zip_unpack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "support/current_engine.h"
#include "support/temp_folder.h"
#include "support/test_files.h"
#include "support/zip_writer.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// Every path under `folder`, relative to it.
std::set<std::string> everything_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.insert(fs::relative(entry.path(), folder).string());
  }
  return names;
}

// A place to unpack into, inside a folder that must stay otherwise empty.
struct Place {
  Place() { fs::create_directory(into); }
  TempFolder outer;
  fs::path into = outer.path() / "into";
  TempFolder zips;
  fs::path zip = zips.path() / "release.zip";
};

// The self-contained build's shape: the program, its folder of libraries,
// and links that stay inside.
TEST(ZipUnpack, UnpacksFilesFoldersAndLinksThatStayInsideWithTheirExecuteBits) {
  const Place place;
  write_zip(place.zip, {zip_file("yt-dlp_linux", "#!/bin/sh\necho hi\n", true),
                        zip_folder("_internal/"),
                        zip_file("_internal/lib/libpython.so.1", "library"),
                        zip_link("_internal/libpython.so", "lib/libpython.so.1"),
                        zip_link("_internal/lib/self", "../lib"),
                        zip_file("_internal/data/deep/notes.txt", "notes")});
  unpack_zip(place.zip, place.into);

  EXPECT_EQ(testing::read_file(place.into / "yt-dlp_linux"), "#!/bin/sh\necho hi\n");
  EXPECT_EQ(testing::read_file(place.into / "_internal/libpython.so"), "library");
  EXPECT_EQ(testing::read_file(place.into / "_internal/data/deep/notes.txt"), "notes");
  EXPECT_EQ(fs::read_symlink(place.into / "_internal/libpython.so"), "lib/libpython.so.1");
  struct stat program {}, notes {};
  ASSERT_EQ(::stat((place.into / "yt-dlp_linux").c_str(), &program), 0);
  ASSERT_EQ(::stat((place.into / "_internal/data/deep/notes.txt").c_str(), &notes), 0);
  EXPECT_EQ(program.st_mode & 0777, 0755u);
  EXPECT_EQ(notes.st_mode & 0777, 0644u);
  EXPECT_EQ(everything_in(place.outer.path()).size(), everything_in(place.into).size() + 1);
}

// Each archive tries to reach outside the folder, or to make the same thing
// twice: it is refused, and nothing lands outside.
TEST(ZipUnpack, RefusesWhatWouldLeaveTheFolderOrReplaceWhatItMade) {
  const struct {
    const char* what;
    std::vector<ZipEntry> entries;
    const char* refused;  // the entry the refusal names
  } cases[] = {
      {"a climbing name", {zip_file("../escaped", "x")}, "../escaped"},
      {"a climb in the middle", {zip_file("a/../../escaped", "x")}, "a/../../escaped"},
      {"an absolute name", {zip_file("/tmp/quorvane-escaped", "x")}, "/tmp/quorvane-escaped"},
      {"a dot part", {zip_file("./a/./b", "x")}, "./a/./b"},
      {"an absolute link", {zip_link("lib", "/etc")}, "\"lib\""},
      {"a link that climbs out", {zip_link("lib", "../..")}, "\"lib\""},
      {"a deep link that climbs out", {zip_folder("a/"), zip_link("a/b", "../../escaped")}, "\"a/b\""},
      {"a link out and back in by the folder's name", {zip_link("x", "../into/y"), zip_file("y", "y")}, "\"x\""},
      {"a link that leads out through another", {zip_link("up", ".."), zip_link("out", "up/escaped")}, "\"up\""},
      {"a chain of links that leaves", {zip_link("here", "."), zip_link("out", "here/..")}, "\"out\""},
      {"a file written through a link", {zip_folder("real/"), zip_link("lib", "real"), zip_file("lib/x", "x")},
       "\"lib/x\""},
      {"a file through a link that leads out", {zip_link("lib", "../escaped-folder"), zip_file("lib/x", "x")},
       "\"lib/x\""},
      {"a folder through a link", {zip_folder("real/"), zip_link("d", "real"), zip_folder("d/")}, "\"d/\""},
      {"a name given twice", {zip_file("twice", "one"), zip_file("twice", "two")}, "\"twice\""},
      {"a link over a file", {zip_file("name", "one"), zip_link("name", "other")}, "\"name\""},
      {"a folder over a file", {zip_file("name", "one"), zip_file("name/inside", "two")}, "\"name/inside\""},
      {"an empty link", {zip_link("nothing", "")}, "\"nothing\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Place place;
    fs::create_directory(place.outer.path() / "escaped-folder");
    write_zip(place.zip, c.entries);
    try {
      unpack_zip(place.zip, place.into);
      ADD_FAILURE() << "unpacked";
    } catch (const UnpackError& error) {
      EXPECT_NE(std::string(error.what()).find(c.refused), std::string::npos) << error.what();
    }
    EXPECT_FALSE(fs::exists(place.outer.path() / "escaped"));
    EXPECT_TRUE(fs::is_empty(place.outer.path() / "escaped-folder"));
    EXPECT_FALSE(fs::exists("/tmp/quorvane-escaped"));
  }
}

// A file whose bytes no longer match the zip's checksum is refused, not
// written as it came.
TEST(ZipUnpack, RefusesADamagedFile) {
  const Place place;
  write_zip(place.zip, {zip_file("program", "the engine's own bytes")}, /*stored=*/true);
  std::string bytes = testing::read_file(place.zip);
  const std::size_t at = bytes.find("own bytes");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'O';
  std::ofstream(place.zip, std::ios::binary | std::ios::trunc) << bytes;
  EXPECT_THROW(unpack_zip(place.zip, place.into), UnpackError);
}

TEST(ZipUnpack, StopsAtItsLimitsAndAtWhatIsNoZip) {
  const Place place;
  write_zip(place.zip, {zip_file("a", std::string(600, 'a')), zip_file("b", std::string(600, 'b'))});
  EXPECT_THROW(unpack_zip(place.zip, place.into, {.max_bytes = 1000, .max_entries = 10}), UnpackError);
  const Place second;
  write_zip(second.zip, {zip_file("a", "1"), zip_file("b", "2"), zip_file("c", "3")});
  EXPECT_THROW(unpack_zip(second.zip, second.into, {.max_bytes = 1000, .max_entries = 2}), UnpackError);
  const Place third;
  fs::copy_file(second.zip, third.zip);
  EXPECT_NO_THROW(unpack_zip(third.zip, third.into, {.max_bytes = 3, .max_entries = 3}));

  const Place text;
  std::ofstream(text.zip) << "#!/bin/sh\necho not a zip\n";
  EXPECT_FALSE(holds_zip(text.zip));
  EXPECT_THROW(unpack_zip(text.zip, text.into), UnpackError);
  EXPECT_TRUE(holds_zip(second.zip));
}

// The engine's one-file release is a zip behind a "#!" line.
TEST(ZipUnpack, ReadsTheOneFileReleaseBehindItsFirstLine) {
  const auto engine = testing::current_engine_file();
  if (!engine) GTEST_SKIP() << testing::CURRENT_ENGINE_ABSENT;
  const Place place;
  EXPECT_TRUE(holds_zip(*engine));
  unpack_zip(*engine, place.into);
  EXPECT_TRUE(fs::is_regular_file(place.into / "__main__.py"));
  EXPECT_TRUE(fs::is_regular_file(place.into / "yt_dlp/YoutubeDL.py"));
}

}  // namespace
}  // namespace quorvane
