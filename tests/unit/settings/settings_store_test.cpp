#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "settings/settings_file.h"
#include "support/lock_holder.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing::read_file;
using testing::write_file;

void choose_films(Settings& settings) { settings.download_folder = "/media/films"; }

std::vector<fs::path> kept_aside(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& item : fs::directory_iterator(folder)) {
    const std::string name = item.path().filename().string();
    if (name.starts_with("settings.damaged-") && name.ends_with(".json")) found.push_back(item.path());
  }
  return found;
}

// The file as edited elsewhere (by hand, or by another Quorvane) after this
// store read it: the next change keeps all of it but what it changes itself.
TEST(SettingsStore, AChangeKeepsWhatWasWrittenElsewhereSinceTheStoreLastRead) {
  const struct {
    const char* what;
    std::string edited;
    std::string written;  // after the download folder is chosen
  } cases[] = {
      {"updates turned off by hand", R"({"engineUpdates": false})",
       "{\n  \"downloadFolder\": \"/media/films\",\n  \"engineUpdates\": false\n}\n"},
      {"members this version does not know, in their order",
       R"({"zeta": 1, "engineUpdates": false, "alpha": {"dark": [true]}})",
       "{\n  \"downloadFolder\": \"/media/films\",\n  \"engineUpdates\": false,\n  \"zeta\": 1,\n"
       "  \"alpha\": {\n    \"dark\": [\n      true\n    ]\n  }\n}\n"},
      {"another folder chosen elsewhere", R"({"downloadFolder": "/elsewhere", "engineUpdates": true})",
       "{\n  \"downloadFolder\": \"/media/films\"\n}\n"},
      {"the file removed", "", "{\n  \"downloadFolder\": \"/media/films\"\n}\n"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const TempFolder temp;
    const fs::path file = temp.path() / "settings.json";
    SettingsStore store(file);
    store.change([](Settings& s) { s.others["theme"] = "light"; });
    EXPECT_EQ(store.current().others, Json({{"theme", "light"}}));  // read into memory
    if (test.edited.empty()) {
      fs::remove(file);
    } else {
      write_file(file, test.edited);
    }
    const Settings written = store.change(choose_films);
    EXPECT_EQ(read_file(file), test.written);
    EXPECT_EQ(written, load_settings(file));
    EXPECT_EQ(store.current(), written);
    EXPECT_TRUE(kept_aside(temp.path()).empty());
  }
}

TEST(SettingsStore, TwoStoresOnOneFileSeeEachOthersChanges) {
  const TempFolder temp;
  const fs::path file = temp.path() / "support" / "settings.json";
  SettingsStore first(file);
  SettingsStore second(file);
  EXPECT_EQ(first.current(), Settings{});
  EXPECT_EQ(second.current(), Settings{});

  first.change(choose_films);
  EXPECT_EQ(second.current().download_folder, fs::path("/media/films"));
  second.change([](Settings& s) { s.engine_updates = false; });
  EXPECT_FALSE(first.current().engine_updates);
  first.change([](Settings& s) { s.download_folder = "/media/music"; });
  const Settings both{.download_folder = "/media/music", .engine_updates = false};
  EXPECT_EQ(first.current(), both);
  EXPECT_EQ(second.current(), both);
  EXPECT_EQ(load_settings(file), both);
}

// Edits in place may keep the size and the second; readers see each anyway.
TEST(SettingsStore, ReadersSeeEveryChangeToTheFile) {
  const TempFolder temp;
  const fs::path file = temp.path() / "settings.json";
  const SettingsStore reader(file);
  EXPECT_TRUE(reader.current().engine_updates);
  const struct {
    std::string text;
    std::optional<fs::path> folder;
    bool engine_updates;
  } edits[] = {
      {R"({"downloadFolder": "/a", "engineUpdates": false})", "/a", false},
      {R"({"downloadFolder": "/b", "engineUpdates": false})", "/b", false},
      {R"({"downloadFolder": "/b", "engineUpdates": true })", "/b", true},
      {"{", std::nullopt, true},
      {R"({"downloadFolder": "/c", "engineUpdates": false})", "/c", false},
  };
  for (const auto& edit : edits) {
    SCOPED_TRACE(edit.text);
    write_file(file, edit.text);
    EXPECT_EQ(reader.current().download_folder, edit.folder);
    EXPECT_EQ(reader.current().engine_updates, edit.engine_updates);
  }
  fs::remove(file);
  EXPECT_EQ(reader.current(), Settings{});
}

TEST(SettingsStore, AFailedChangeLeavesTheFileAsItWasAndLetsTheNextOneThrough) {
  const std::string before = "{\n  \"engineUpdates\": false,\n  \"theme\": \"dark\"\n}\n";
  const std::string damaged = R"({"engineUpdates": fal)";
  const auto in_the_way = [](const fs::path& folder) {
    fs::create_directories(folder / "settings.tmp" / "inside");
    return [folder] { fs::remove_all(folder / "settings.tmp"); };
  };
  const struct {
    const char* what;
    std::string text;  // the file before the change
    // Makes the change fail; what it gives back clears the way again.
    std::function<std::function<void()>(const fs::path& folder)> block;
    std::function<void(Settings&)> change = choose_films;
    bool system_error = true;
  } cases[] = {
      {"the temporary file cannot be made", before, in_the_way},
      {"a damaged file, and the temporary file cannot be made", damaged, in_the_way},
      {"the lock is held by another process", before,
       [](const fs::path& folder) {
         auto holder = std::make_shared<testing::LockHolder>(folder / "settings.lock");
         return [holder] { holder->release(); };
       }},
      {"the disk is full", before,
       [](const fs::path&) {
         rlimit limit{};
         ::getrlimit(RLIMIT_FSIZE, &limit);
         const rlimit saved = limit;
         limit.rlim_cur = 40;
         ::setrlimit(RLIMIT_FSIZE, &limit);
         return [saved] { ::setrlimit(RLIMIT_FSIZE, &saved); };
       },
       [](Settings& s) { s.download_folder = "/media/" + std::string(100, 'f'); }},
      {"the change itself fails", before, [](const fs::path&) { return [] {}; },
       [](Settings& s) {
         s.engine_updates = true;
         throw std::logic_error("no");
       },
       false},
  };
  ::signal(SIGXFSZ, SIG_IGN);
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const TempFolder temp;
    const fs::path file = temp.path() / "settings.json";
    write_file(file, test.text);
    SettingsStore store(file, milliseconds(100));
    const Settings known = store.current();
    const std::function<void()> clear = test.block(temp.path());
    if (test.system_error) {
      EXPECT_THROW(store.change(test.change), std::system_error);
    } else {
      EXPECT_THROW(store.change(test.change), std::logic_error);
    }
    clear();
    EXPECT_EQ(read_file(file), test.text);
    EXPECT_EQ(store.current(), known);
    EXPECT_FALSE(fs::exists(temp.path() / "settings.tmp"));
    EXPECT_TRUE(kept_aside(temp.path()).empty());
    // Nothing is left holding the lock.
    store.change(choose_films);
    EXPECT_EQ(store.current().download_folder, fs::path("/media/films"));
  }
}

// A file that cannot be read as settings is no reason to lose it.
TEST(SettingsStore, ADamagedFileIsKeptAsideByTheNextChange) {
  const std::string cases[] = {R"({"engineUpdates": fal)", "[]", "{\"downloadFolder\": \"/m\xff\"}"};
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    const TempFolder temp;
    const fs::path file = temp.path() / "settings.json";
    write_file(file, text);
    SettingsStore store(file);
    EXPECT_EQ(store.current(), Settings{});
    store.change(choose_films);
    EXPECT_EQ(read_file(file), "{\n  \"downloadFolder\": \"/media/films\"\n}\n");
    const auto aside = kept_aside(temp.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_file(aside[0]), text);
  }
}

// Changes from several threads and two stores at once, as from two Quorvane
// processes: none is lost, and readers meanwhile always see a whole file.
TEST(SettingsStore, ChangesAtTheSameTimeAllLandWhileReadersSeeWholeFiles) {
  const TempFolder temp;
  const fs::path file = temp.path() / "settings.json";
  SettingsStore first(file);
  SettingsStore second(file);
  first.change([](Settings& s) { s.engine_updates = false; });

  std::atomic<bool> changing = true;
  std::atomic<int> bad_reads = 0;
  std::vector<std::thread> readers;
  for (SettingsStore* store : {&first, &second}) {
    readers.emplace_back([&changing, &bad_reads, store] {
      while (changing) {
        if (store->current().engine_updates) ++bad_reads;  // a default: no file, or half of one
      }
    });
  }
  constexpr int THREADS = 6;
  constexpr int CHANGES = 4;
  std::vector<std::thread> writers;
  for (int t = 0; t < THREADS; ++t) {
    writers.emplace_back([&, t] {
      SettingsStore& store = t % 2 == 0 ? first : second;
      for (int c = 0; c < CHANGES; ++c) {
        store.change([&](Settings& s) { s.others[std::to_string(t) + "-" + std::to_string(c)] = c; });
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  changing = false;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(bad_reads, 0);
  const Settings settings = load_settings(file);
  EXPECT_FALSE(settings.engine_updates);
  EXPECT_EQ(settings.others.size(), std::size_t{THREADS * CHANGES});
  for (int t = 0; t < THREADS; ++t) {
    for (int c = 0; c < CHANGES; ++c) EXPECT_EQ(settings.others.value(std::to_string(t) + "-" + std::to_string(c), -1), c);
  }
  EXPECT_EQ(first.current(), settings);
  EXPECT_EQ(second.current(), settings);
}

}  // namespace
}  // namespace quorvane
