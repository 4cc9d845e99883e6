#include "common/locations.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_folder.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

void write_text(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

TEST(Locations, UserFoldersLieUnderHome) {
  const Locations mac = compute_locations("/opt/q", FolderEnvironment{.home = "/home/ann", .platform = Platform::MacOS});
  EXPECT_EQ(mac.PROJECT_ROOT, "/opt/q");
  EXPECT_EQ(mac.WEB_ROOT, "/opt/q/web");
  EXPECT_EQ(mac.DOWNLOAD_DIR, "/home/ann/Downloads/Quorvane");
  EXPECT_EQ(mac.SUPPORT_DIR, "/home/ann/Library/Application Support/Quorvane");
  EXPECT_EQ(mac.CACHE_DIR, "/home/ann/Library/Caches/Quorvane");
  EXPECT_EQ(mac.HISTORY_FILE, "/home/ann/Library/Application Support/Quorvane/history.json");
  EXPECT_EQ(mac.SETTINGS_FILE, "/home/ann/Library/Application Support/Quorvane/settings.json");

  // Linux: the freedesktop base folders' defaults.
  const Locations on_linux = compute_locations("/opt/q", FolderEnvironment{.home = "/home/ann", .platform = Platform::Linux});
  EXPECT_EQ(on_linux.WEB_ROOT, "/opt/q/web");
  EXPECT_EQ(on_linux.DOWNLOAD_DIR, "/home/ann/Downloads/Quorvane");
  EXPECT_EQ(on_linux.SUPPORT_DIR, "/home/ann/.local/share/quorvane");
  EXPECT_EQ(on_linux.CACHE_DIR, "/home/ann/.cache/quorvane");
  EXPECT_EQ(on_linux.HISTORY_FILE, "/home/ann/.local/share/quorvane/history.json");
  EXPECT_EQ(on_linux.SETTINGS_FILE, "/home/ann/.local/share/quorvane/settings.json");
  EXPECT_EQ(on_linux.JOBS_FILE, "/home/ann/.local/share/quorvane/jobs.json");
  EXPECT_EQ(on_linux.RUNTIME_DIR, "/home/ann/.local/share/quorvane/runtime");
  EXPECT_EQ(on_linux.HOME, "/home/ann");

  // The home-only form is this system's, with no XDG variable.
  const Locations here = compute_locations("/opt/q", "/home/ann");
  const Locations& expected = THIS_PLATFORM == Platform::MacOS ? mac : on_linux;
  EXPECT_EQ(here.SUPPORT_DIR, expected.SUPPORT_DIR);
  EXPECT_EQ(here.CACHE_DIR, expected.CACHE_DIR);
  EXPECT_EQ(here.DOWNLOAD_DIR, expected.DOWNLOAD_DIR);
}

TEST(Locations, XdgFoldersCountOnlyWhenAbsolute) {
  const struct {
    const char* what;
    Platform platform;
    std::string data_home, cache_home;
    fs::path support, cache;
  } cases[] = {
      {"unset", Platform::Linux, "", "", "/home/ann/.local/share/quorvane", "/home/ann/.cache/quorvane"},
      {"both set", Platform::Linux, "/data/ann", "/fast/cache", "/data/ann/quorvane", "/fast/cache/quorvane"},
      {"with a trailing slash and dots", Platform::Linux, "/data/./ann/", "/fast//cache/", "/data/ann/quorvane",
       "/fast/cache/quorvane"},
      {"relative values are ignored", Platform::Linux, "data", "./cache", "/home/ann/.local/share/quorvane",
       "/home/ann/.cache/quorvane"},
      {"a ~ is not expanded, so it is relative", Platform::Linux, "~/data", "~/cache", "/home/ann/.local/share/quorvane",
       "/home/ann/.cache/quorvane"},
      {"one set, one relative", Platform::Linux, "/data/ann", "cache", "/data/ann/quorvane",
       "/home/ann/.cache/quorvane"},
      {"macOS reads none", Platform::MacOS, "/data/ann", "/fast/cache",
       "/home/ann/Library/Application Support/Quorvane", "/home/ann/Library/Caches/Quorvane"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const Locations where = compute_locations(
        "/opt/q", FolderEnvironment{.home = "/home/ann", .platform = test.platform, .xdg_data_home = test.data_home,
                                    .xdg_cache_home = test.cache_home, .xdg_config_home = ""});
    EXPECT_EQ(where.SUPPORT_DIR, test.support);
    EXPECT_EQ(where.CACHE_DIR, test.cache);
    EXPECT_EQ(where.HISTORY_FILE, test.support / "history.json");
    EXPECT_EQ(where.RUNTIME_DIR, test.support / "runtime");
  }
}

TEST(Locations, TheDownloadFolderIsTheOneUserDirsNames) {
  const fs::path home = "/home/ann";
  const struct {
    const char* what;
    std::string text;
    std::optional<fs::path> folder;
  } cases[] = {
      {"the file xdg-user-dirs-update writes",
       "# This file is written by xdg-user-dirs-update\n"
       "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n",
       "/home/ann/Downloads"},
      {"a translated name", "XDG_DOWNLOAD_DIR=\"$HOME/T\xC3\xA9l\xC3\xA9" "chargements\"\n",
       "/home/ann/T\xC3\xA9l\xC3\xA9" "chargements"},
      {"an absolute path", "XDG_DOWNLOAD_DIR=\"/srv/ann/incoming\"", "/srv/ann/incoming"},
      {"blanks around the name and the sign", "  \tXDG_DOWNLOAD_DIR = \"$HOME/Dl\"  ", "/home/ann/Dl"},
      {"a backslash keeps the next character", "XDG_DOWNLOAD_DIR=\"$HOME/My \\\"files\\\\\"", "/home/ann/My \"files\\"},
      {"$HOME/ alone is the home folder", "XDG_DOWNLOAD_DIR=\"$HOME/\"", "/home/ann/"},
      {"the last good line wins", "XDG_DOWNLOAD_DIR=\"$HOME/one\"\nXDG_DOWNLOAD_DIR=\"$HOME/two\"\n",
       "/home/ann/two"},
      {"a bad line after a good one changes nothing", "XDG_DOWNLOAD_DIR=\"$HOME/one\"\nXDG_DOWNLOAD_DIR=two\n",
       "/home/ann/one"},
      {"dots are resolved", "XDG_DOWNLOAD_DIR=\"$HOME/a/../Downloads/.\"", "/home/ann/Downloads/"},
      {"empty", "", std::nullopt},
      {"no download line", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", std::nullopt},
      {"a relative path", "XDG_DOWNLOAD_DIR=\"Downloads\"", std::nullopt},
      {"$HOME without a slash", "XDG_DOWNLOAD_DIR=\"$HOMEDownloads\"", std::nullopt},
      {"${HOME} is not read", "XDG_DOWNLOAD_DIR=\"${HOME}/Downloads\"", std::nullopt},
      {"no quotes", "XDG_DOWNLOAD_DIR=$HOME/Downloads", std::nullopt},
      {"no closing quote", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\n", std::nullopt},
      {"commented out", "# XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"", std::nullopt},
      {"another name that starts alike", "XDG_DOWNLOAD_DIRS=\"$HOME/Downloads\"", std::nullopt},
      {"no equals sign", "XDG_DOWNLOAD_DIR \"$HOME/Downloads\"", std::nullopt},
      {"a NUL in the path", std::string("XDG_DOWNLOAD_DIR=\"$HOME/a\0b\"", 28), std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(download_folder_in_user_dirs(test.text, home), test.folder);
  }
}

TEST(Locations, UserDirsIsReadFromTheXdgConfigFolder) {
  const TempFolder temp;
  const fs::path home = temp.path() / "home";
  const fs::path elsewhere = temp.path() / "config";
  write_text(home / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/T\xC3\xA9l\xC3\xA9" "chargements\"\n");
  write_text(elsewhere / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"/srv/incoming\"\n");
  const fs::path translated = home / "T\xC3\xA9l\xC3\xA9" "chargements" / "Quorvane";
  const struct {
    const char* what;
    Platform platform;
    std::string config_home;
    fs::path download;
  } cases[] = {
      {"~/.config by default", Platform::Linux, "", translated},
      {"XDG_CONFIG_HOME", Platform::Linux, elsewhere.string(), "/srv/incoming/Quorvane"},
      {"a relative XDG_CONFIG_HOME is ignored", Platform::Linux, "config", translated},
      {"no file there: ~/Downloads", Platform::Linux, (temp.path() / "none").string(), home / "Downloads/Quorvane"},
      {"macOS reads none", Platform::MacOS, elsewhere.string(), home / "Downloads/Quorvane"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const Locations where = compute_locations(
        "/opt/q", FolderEnvironment{.home = home, .platform = test.platform, .xdg_config_home = test.config_home});
    EXPECT_EQ(where.DOWNLOAD_DIR, test.download);
  }

  // A file too large to be a real one, and a folder in its place, are not read.
  write_text(elsewhere / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"/srv/incoming\"\n" + std::string(70 * 1024, '#'));
  const FolderEnvironment large{.home = home, .platform = Platform::Linux, .xdg_config_home = elsewhere.string()};
  EXPECT_EQ(compute_locations("/opt/q", large).DOWNLOAD_DIR, home / "Downloads/Quorvane");
  fs::remove(elsewhere / "user-dirs.dirs");
  fs::create_directory(elsewhere / "user-dirs.dirs");
  EXPECT_EQ(compute_locations("/opt/q", large).DOWNLOAD_DIR, home / "Downloads/Quorvane");
}

TEST(Locations, ProjectRootComesFromTheInstallOrTheResolvedSourceFolder) {
  const TempFolder temp;
  const fs::path source = temp.path() / "source";
  fs::create_directories(source / "web");
  fs::create_directory_symlink(source, temp.path() / "link");
  const fs::path prefix = temp.path() / "prefix";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share" / "quorvane" / "web");

  // A build-tree program: the source folder, reached through the link, resolved.
  EXPECT_EQ(find_project_root(temp.path() / "build" / "quorvane", temp.path() / "link"), source);
  EXPECT_EQ(find_project_root(std::nullopt, temp.path() / "link"), source);
  // An installed program: PREFIX/share/quorvane.
  EXPECT_EQ(find_project_root(prefix / "bin" / "quorvane", temp.path() / "link"),
            prefix / "share" / "quorvane");
  // The app bundle: its Resources folder.
  const fs::path bundle = temp.path() / "Quorvane.app" / "Contents";
  fs::create_directories(bundle / "MacOS");
  fs::create_directories(bundle / "Resources" / "web");
  EXPECT_EQ(find_project_root(bundle / "MacOS" / "Quorvane", temp.path() / "link"), bundle / "Resources");

  // Only the last two have no start.command to point at.
  EXPECT_FALSE(compute_locations(source, "/home/ann").PACKAGED);
  EXPECT_TRUE(compute_locations(prefix / "share" / "quorvane", "/home/ann").PACKAGED);
  EXPECT_TRUE(compute_locations(bundle / "Resources", "/home/ann").PACKAGED);
}

}  // namespace
}  // namespace quorvane
