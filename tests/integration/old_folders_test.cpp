// A home that still has the folders older Linux builds kept under ~/Library:
// a real quorvane moves them over at start, once, says so in one line, and
// serves what they held; a move that cannot happen leaves them in use.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "common/locations.h"
#include "support/raw_http.h"
#include "support/server_process.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

// Serves both to recognise the address line and to cut it off in front of the port.
constexpr const char* READY = "Quorvane is ready at http://127.0.0.1:";
// The history route is expected to return this same list, wrapped in an "items" member.
constexpr const char* HISTORY = R"([{"title": "Old clip", "filename": "Old clip [abc123def45].mp3"}])";

// Makes the missing parent folders first, since opening a stream does not create them. The stream
// closes with the statement, so the file is complete on return.
void write_text(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Starts quorvane in `home` and reads its lines up to the address: those
// before it, and the port.
struct Started {
  std::unique_ptr<TestProcess> process;
  std::vector<std::string> before;
  // Stays 0 if the address line did not come, which is what callers check before using the port.
  int port = 0;
};

// Asks for port 0 so that runs cannot collide; the real port is known only from the address line.
Started start_in(const fs::path& home) {
  Started started;
  started.process = std::make_unique<TestProcess>(std::vector<std::string>{"--port", "0", "--no-open"},
                                                  std::map<std::string, std::string>{{"HOME", home.string()},
                                                                                     {"PATH", test_path()}});
  // Ends at the address line, or when read_line gives nothing for up to thirty seconds. In that
  // case the lines read so far stay in `before` and the port stays 0. Lines after the address are
  // left for the caller to read.
  while (const auto line = started.process->read_line(std::chrono::seconds(30))) {
    if (line->rfind(READY, 0) == 0) {
      started.port = std::stoi(line->substr(std::string(READY).size()));
      break;
    }
    started.before.push_back(*line);
  }
  return started;
}

TEST(OldFolders, AreMovedOverOnceAtStartAndWhatTheyHeldIsServed) {
  if (THIS_PLATFORM == Platform::MacOS) GTEST_SKIP() << "macOS keeps these folders";
  const struct {
    const char* what;
    bool in_the_way;  // a file where ~/.local should be: the support folder cannot move
  } cases[] = {{"the move succeeds", false}, {"the support folder cannot move", true}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const TempFolder home;
    // The older Linux builds used the macOS layout, so asking for that platform in this home gives
    // the old places; `fresh` is the layout of the machine the test runs on.
    const Locations old = compute_locations({}, FolderEnvironment{.home = home.path(), .platform = Platform::MacOS});
    const Locations fresh = compute_locations({}, home.path());
    write_text(old.HISTORY_FILE, HISTORY);
    write_text(old.CACHE_DIR / "records" / "abc123def45.info.json", "{}");
    // A plain file here means that no folder can be made under ~/.local. The cache folder lies
    // elsewhere and can still move, so this case is half a move.
    if (test.in_the_way) write_text(home.path() / ".local", "in the way");

    Started first = start_in(home.path());
    ASSERT_NE(first.port, 0) << first.process->err();
    // Fatal on failure, because before[0] is read next. Both outcomes, success and partial
    // failure, must fit in one line.
    ASSERT_EQ(first.before.size(), 1u);
    if (test.in_the_way) {
      // The line is checked by its beginning and its end; the reason between the brackets comes
      // from the system and is left open.
      EXPECT_EQ(first.before[0].rfind("Quorvane moved its files to " + fresh.CACHE_DIR.string() +
                                          ". Quorvane could not move " + old.SUPPORT_DIR.string() + " to " +
                                          fresh.SUPPORT_DIR.string() + " (",
                                      0),
                0u)
          << first.before[0];
      EXPECT_TRUE(first.before[0].ends_with("), so it keeps using " + old.SUPPORT_DIR.string() + " for now."))
          << first.before[0];
      // The history was not lost or half copied: it is still where the program goes on using it.
      EXPECT_TRUE(fs::is_regular_file(old.HISTORY_FILE));
    } else {
      EXPECT_EQ(first.before[0], "Quorvane moved its files to " + fresh.SUPPORT_DIR.string() + " and " +
                                     fresh.CACHE_DIR.string() + ".");
      EXPECT_FALSE(fs::exists(home.path() / "Library"));  // it held only Quorvane's folders
      EXPECT_TRUE(fs::is_regular_file(fresh.HISTORY_FILE));
    }
    // The cache moves in both cases, with what it held, and its old folder goes.
    EXPECT_TRUE(fs::is_regular_file(fresh.CACHE_DIR / "records" / "abc123def45.info.json"));
    EXPECT_FALSE(fs::exists(old.CACHE_DIR));
    // The same answer is expected in both cases, read from the new support folder in one and from
    // the old one in the other.
    EXPECT_EQ(get(first.port, "/api/history").body,
              R"({"items": [{"title": "Old clip", "filename": "Old clip [abc123def45].mp3"}]})");
    first.process->signal(SIGINT);
    // The first process must be gone before the second starts in the same home.
    EXPECT_EQ(first.process->wait(), 0);

    // The next start: nothing more to move, unless it could not move before.
    Started second = start_in(home.path());
    ASSERT_NE(second.port, 0) << second.process->err();
    // The blocking file is still there in the second case, so the move is tried and reported
    // again; after a full move the start is silent.
    EXPECT_EQ(second.before.size(), test.in_the_way ? 1u : 0u);
    EXPECT_EQ(get(second.port, "/api/history").body,
              R"({"items": [{"title": "Old clip", "filename": "Old clip [abc123def45].mp3"}]})");
    second.process->signal(SIGINT);
    EXPECT_EQ(second.process->wait(), 0);
  }
}

TEST(OldFolders, DownloadsGoToTheFolderUserDirsNames) {
  if (THIS_PLATFORM == Platform::MacOS) GTEST_SKIP() << "macOS has no user-dirs.dirs";
  const TempFolder home;
  // $HOME is written literally, for the program to expand. The literal is split before
  // "chargements" because a hex escape takes every hex digit that follows it, and "c" is one; the
  // "l" after the first accent is not, so no split is needed there.
  write_text(home.path() / ".config" / "user-dirs.dirs",
             "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/T\xC3\xA9l\xC3\xA9" "chargements\"\n");
  const fs::path downloads = home.path() / "T\xC3\xA9l\xC3\xA9" "chargements" / "Quorvane";
  Started started = start_in(home.path());
  ASSERT_NE(started.port, 0) << started.process->err();
  // A home without the old folders gets no line about moving.
  EXPECT_TRUE(started.before.empty());
  EXPECT_EQ(started.process->read_line(), "Files save to " + downloads.string());
  EXPECT_TRUE(fs::is_directory(downloads));
  // The named folder replaces the default one, which must not be created beside it.
  EXPECT_FALSE(fs::exists(home.path() / "Downloads"));
  started.process->signal(SIGINT);
  EXPECT_EQ(started.process->wait(), 0);
}

}  // namespace
}  // namespace quorvane::testing
