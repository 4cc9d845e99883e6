#include "common/folder_move.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "support/temp_folder.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

void write_text(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Every entry under `folder` by its relative path: a file's text, a link's
// target, "<folder>" for a folder.
std::map<std::string, std::string> contents(const fs::path& folder) {
  std::map<std::string, std::string> found;
  std::error_code error;
  for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().lexically_relative(folder).string();
    if (entry->is_symlink()) {
      found[name] = "-> " + fs::read_symlink(entry->path()).string();
    } else if (entry->is_directory()) {
      found[name] = "<folder>";
    } else {
      std::ifstream in(entry->path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      found[name] = text.str();
    }
  }
  return found;
}

// A home with the folders older Linux builds kept: history, settings, an
// engine that must stay runnable, a link, a partial download and a record.
struct OldHome {
  TempFolder temp;
  fs::path home = temp.path();
  Locations fresh = compute_locations("/opt/q", FolderEnvironment{.home = home, .platform = Platform::Linux});
  Locations old = compute_locations("/opt/q", FolderEnvironment{.home = home, .platform = Platform::MacOS});

  void fill_old() {
    write_text(old.HISTORY_FILE, R"({"items": []})");
    write_text(old.SETTINGS_FILE, R"({"downloadFolder": "/srv/films"})");
    write_text(old.RUNTIME_DIR / "yt-dlp", "#!/bin/sh\n");
    fs::permissions(old.RUNTIME_DIR / "yt-dlp", fs::perms::owner_all);
    fs::create_symlink("yt-dlp", old.RUNTIME_DIR / "engine");
    write_text(old.CACHE_DIR / "temp" / "Dash01.f137.mp4.part", "partial");
    write_text(old.CACHE_DIR / "records" / "Dash01.info.json", "{}");
  }
};

std::error_code cross_device(const fs::path&, const fs::path&) { return std::make_error_code(std::errc::cross_device_link); }

// The rename of the old folders says "another file system"; the rest is real.
std::error_code across_file_systems(const fs::path& from, const fs::path& to) {
  if (from.string().find("/Library/") != std::string::npos) return cross_device(from, to);
  return rename_folder(from, to);
}

std::string moved_line(const OldHome& where) {
  return "Quorvane moved its files to " + where.fresh.SUPPORT_DIR.string() + " and " + where.fresh.CACHE_DIR.string() +
         ".";
}

TEST(FolderMove, OldFoldersMoveOverOnceLosingNothing) {
  const struct {
    const char* what;
    RenameFolder rename;
  } cases[] = {
      {"on one file system", rename_folder},
      {"across two: copied, then removed", across_file_systems},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    OldHome where;
    where.fill_old();
    const auto support_before = contents(where.old.SUPPORT_DIR);
    const auto cache_before = contents(where.old.CACHE_DIR);

    const SettledLocations settled = move_old_folders(where.fresh, where.old, test.rename);
    EXPECT_EQ(settled.said, moved_line(where));
    EXPECT_EQ(settled.used.SUPPORT_DIR, where.fresh.SUPPORT_DIR);
    EXPECT_EQ(settled.used.HISTORY_FILE, where.fresh.HISTORY_FILE);
    EXPECT_EQ(settled.used.CACHE_DIR, where.fresh.CACHE_DIR);
    EXPECT_EQ(contents(where.fresh.SUPPORT_DIR), support_before);
    EXPECT_EQ(contents(where.fresh.CACHE_DIR), cache_before);
    EXPECT_EQ(fs::status(where.fresh.RUNTIME_DIR / "yt-dlp").permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec);
    EXPECT_FALSE(fs::exists(where.old.SUPPORT_DIR));
    EXPECT_FALSE(fs::exists(where.old.CACHE_DIR));
    EXPECT_FALSE(fs::exists(where.fresh.SUPPORT_DIR.string() + ".moving"));

    // Once: the next start finds nothing to move and says nothing.
    const SettledLocations again = move_old_folders(where.fresh, where.old, test.rename);
    EXPECT_EQ(again.said, "");
    EXPECT_EQ(contents(where.fresh.SUPPORT_DIR), support_before);
  }
}

TEST(FolderMove, NothingPresentInTheNewPlaceIsOverwritten) {
  // [what, make the new support folder, make the old one]
  const struct {
    const char* what;
    bool fresh_exists, old_exists;
  } cases[] = {
      {"a fresh home", false, false},
      {"both present", true, true},
      {"only the new", true, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    OldHome where;
    if (test.old_exists) where.fill_old();
    if (test.fresh_exists) {
      write_text(where.fresh.HISTORY_FILE, "new history");
      write_text(where.fresh.CACHE_DIR / "temp" / "new.part", "new");
    }
    const auto fresh_before = contents(where.fresh.SUPPORT_DIR);
    const auto old_before = contents(where.old.SUPPORT_DIR);
    const SettledLocations settled = move_old_folders(where.fresh, where.old, rename_folder);
    EXPECT_EQ(settled.said, "");
    EXPECT_EQ(settled.used.SUPPORT_DIR, where.fresh.SUPPORT_DIR);
    EXPECT_EQ(settled.used.CACHE_DIR, where.fresh.CACHE_DIR);
    EXPECT_EQ(contents(where.fresh.SUPPORT_DIR), fresh_before);
    EXPECT_EQ(contents(where.old.SUPPORT_DIR), old_before);
    EXPECT_EQ(fs::exists(where.fresh.SUPPORT_DIR), test.fresh_exists);
  }

  // A file where the new folder would go stays, and so does the old folder.
  OldHome where;
  where.fill_old();
  write_text(where.fresh.SUPPORT_DIR, "not a folder");
  const SettledLocations settled = move_old_folders(where.fresh, where.old, rename_folder);
  EXPECT_EQ(contents(where.old.SUPPORT_DIR).size(), 5u);
  EXPECT_EQ(settled.used.CACHE_DIR, where.fresh.CACHE_DIR);  // the cache had nothing in its way
  EXPECT_EQ(settled.said, "Quorvane moved its files to " + where.fresh.CACHE_DIR.string() + ".");
}

// A socket cannot be copied: the copy fails part-way, whatever its order.
void place_socket(const fs::path& file) {
  const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socket, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(file.string().size(), sizeof(address.sun_path));
  std::strcpy(address.sun_path, file.c_str());
  ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ::close(socket);
}

TEST(FolderMove, AFolderThatCannotMoveStaysWhereItWasAndIsUsedThere) {
  OldHome refused;
  refused.fill_old();
  OldHome cut_short;
  cut_short.fill_old();
  for (int i = 0; i < 20; ++i) write_text(cut_short.old.RUNTIME_DIR / ("file" + std::to_string(i)), "x");
  place_socket(cut_short.old.SUPPORT_DIR / "q.sock");
  OldHome stale;  // an earlier start's copy was cut short by a crash
  stale.fill_old();
  write_text(stale.fresh.SUPPORT_DIR.string() + ".moving/half", "half");
  write_text(stale.fresh.CACHE_DIR.string() + ".moving/half", "half");

  const struct {
    const char* what;
    OldHome& where;
    RenameFolder rename;
    bool support_moves, cache_moves;
    std::string reason;
  } cases[] = {
      {"the rename is refused", refused,
       [](const fs::path&, const fs::path&) { return std::make_error_code(std::errc::permission_denied); }, false,
       false, std::make_error_code(std::errc::permission_denied).message()},
      {"the copy fails part-way: only the cache moves", cut_short, across_file_systems, false, true, ""},
      {"a stale copy is replaced", stale, across_file_systems, true, true, ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    OldHome& where = test.where;
    const auto support_before = contents(where.old.SUPPORT_DIR);
    const auto cache_before = contents(where.old.CACHE_DIR);
    const SettledLocations settled = move_old_folders(where.fresh, where.old, test.rename);

    const Locations& support_side = test.support_moves ? where.fresh : where.old;
    const Locations& cache_side = test.cache_moves ? where.fresh : where.old;
    EXPECT_EQ(settled.used.SUPPORT_DIR, support_side.SUPPORT_DIR);
    EXPECT_EQ(settled.used.HISTORY_FILE, support_side.HISTORY_FILE);
    EXPECT_EQ(settled.used.SETTINGS_FILE, support_side.SETTINGS_FILE);
    EXPECT_EQ(settled.used.JOBS_FILE, support_side.JOBS_FILE);
    EXPECT_EQ(settled.used.RUNTIME_DIR, support_side.RUNTIME_DIR);
    EXPECT_EQ(settled.used.CACHE_DIR, cache_side.CACHE_DIR);
    EXPECT_EQ(settled.used.DOWNLOAD_DIR, where.fresh.DOWNLOAD_DIR);
    // Everything is whole in the place used, and nothing half-made is left.
    EXPECT_EQ(contents(support_side.SUPPORT_DIR), support_before);
    EXPECT_EQ(contents(cache_side.CACHE_DIR), cache_before);
    EXPECT_EQ(fs::exists(where.fresh.SUPPORT_DIR), test.support_moves);
    EXPECT_EQ(fs::exists(where.fresh.CACHE_DIR), test.cache_moves);
    EXPECT_FALSE(fs::exists(where.fresh.SUPPORT_DIR.string() + ".moving"));
    EXPECT_FALSE(fs::exists(where.fresh.CACHE_DIR.string() + ".moving"));

    // One line: what moved, then what stayed and why.
    const auto stayed = [&](const fs::path& old, const fs::path& fresh) {
      return "Quorvane could not move " + old.string() + " to " + fresh.string() + " (";
    };
    EXPECT_EQ(settled.said.find('\n'), std::string::npos);
    if (!test.support_moves) {
      EXPECT_NE(settled.said.find(stayed(where.old.SUPPORT_DIR, where.fresh.SUPPORT_DIR)), std::string::npos)
          << settled.said;
      EXPECT_NE(settled.said.find("), so it keeps using " + where.old.SUPPORT_DIR.string() + " for now."),
                std::string::npos)
          << settled.said;
    }
    if (!test.reason.empty()) {
      EXPECT_NE(settled.said.find("(" + test.reason + ")"), std::string::npos);
    }
    if (!test.cache_moves) {
      EXPECT_NE(settled.said.find(stayed(where.old.CACHE_DIR, where.fresh.CACHE_DIR)), std::string::npos);
    } else if (test.support_moves) {
      EXPECT_EQ(settled.said, moved_line(where));
    } else {
      EXPECT_EQ(settled.said.rfind("Quorvane moved its files to " + where.fresh.CACHE_DIR.string() + ". Quorvane could "
                                   "not move ",
                                   0),
                0u)
          << settled.said;
    }
  }
}

TEST(FolderMove, AnotherStartThatMovedItFirstIsNoFailure) {
  OldHome where;
  where.fill_old();
  const auto before = contents(where.old.SUPPORT_DIR);
  // The other start's rename lands between this one's look and its own rename.
  const SettledLocations settled =
      move_old_folders(where.fresh, where.old, [](const fs::path& from, const fs::path& to) {
        EXPECT_FALSE(rename_folder(from, to));
        return std::make_error_code(std::errc::no_such_file_or_directory);
      });
  EXPECT_EQ(settled.said, "");
  EXPECT_EQ(settled.used.SUPPORT_DIR, where.fresh.SUPPORT_DIR);
  EXPECT_EQ(settled.used.CACHE_DIR, where.fresh.CACHE_DIR);
  EXPECT_EQ(contents(where.fresh.SUPPORT_DIR), before);
}

TEST(FolderMove, MacOSHasNothingToMove) {
  OldHome where;
  where.fill_old();
  const auto before = contents(where.old.SUPPORT_DIR);
  const SettledLocations settled = move_old_folders(where.old, where.old, rename_folder);
  EXPECT_EQ(settled.said, "");
  EXPECT_EQ(settled.used.SUPPORT_DIR, where.old.SUPPORT_DIR);
  EXPECT_EQ(contents(where.old.SUPPORT_DIR), before);
}

}  // namespace
}  // namespace quorvane
