#include "history/history_store.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <set>
#include <thread>

#include "support/temp_folder.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

Json entry(const std::string& filename, const std::string& title = "T") {
  return Json{{"title", title},          {"channel", "YouTube"}, {"thumbnail", ""},
              {"filename", filename},    {"mode", "audio"},      {"quality", 192},
              {"qualityLabel", "192 kbps"}, {"completedAt", 1765826000}};
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> filenames(const Json& history) {
  std::vector<std::string> names;
  for (const Json& element : history) names.push_back(element.value("filename", "?"));
  return names;
}

// One store per call: enough where nothing runs at the same time.
Json read_history(const fs::path& support) { return HistoryStore(support / "history.json").read_history(); }
void save_history(const Json& item, const fs::path& support) {
  HistoryStore(support / "history.json").save_history(item);
}

TEST(HistoryStore, WritesTheExactTextForm) {
  const TempFolder temp;
  const fs::path support = temp.path() / "Library" / "Application Support" / "Quorvane";
  EXPECT_EQ(read_history(support), Json::array());  // nothing yet, and no folder

  save_history(entry("Old clip [abc123def45].mp3", "Old clip"), support);
  save_history(Json{{"title", "Café \a \"Live\" / Ünïcode 日本\ttab"},
                    {"channel", "Chan\\nel"},
                    {"thumbnail", "https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg"},
                    {"filename", "Café \a \"Live\" ⧸ Ünïcode 日本 [dQw4w9WgXcQ].mp4"},
                    {"mode", "video"},
                    {"quality", 1080},
                    {"qualityLabel", "1080p"},
                    {"completedAt", 1765826104}},
               support);
  EXPECT_EQ(read_file(support / "history.json"),
            read_file(fs::path(QUORVANE_TEST_FIXTURES) / "history_golden.json"));
  EXPECT_FALSE(fs::exists(support / "history.tmp"));
}

TEST(HistoryStore, ADamagedFileReadsEmptyAndTheNextSaveReplacesIt) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"object", "{}"},
      {"null", "null"},
      {"number", "42"},
      {"not UTF-8", "[{\"filename\": \"\xff\"}]"},
      {"cut short", "[\n  {\n    \"filename\": \"a"},
      {"byte-order mark", "\xEF\xBB\xBF[]"},
      {"empty", ""},
      {"nested too deeply", std::string(65, '[') + std::string(65, ']')},
      {"over 1 MiB", "[\"" + std::string(1 << 20, 'a') + "\"]"},
  };
  const auto kept_aside = [](const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& item : fs::directory_iterator(folder)) {
      const std::string name = item.path().filename().string();
      if (name.starts_with("history.damaged-") && name.ends_with(".json")) found.push_back(item.path());
    }
    return found;
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const TempFolder support;
    write_file(support.path() / "history.json", test.bytes);
    EXPECT_EQ(read_history(support.path()), Json::array());
    save_history(entry("new.mp3"), support.path());
    EXPECT_EQ(filenames(read_history(support.path())), std::vector<std::string>{"new.mp3"});
    // Nothing of the damaged file is lost: it stands aside, byte for byte.
    const auto aside = kept_aside(support.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_file(aside[0]), test.bytes);
  }
  // A folder in the file's place reads as empty too, and moves aside whole.
  const TempFolder support;
  fs::create_directories(support.path() / "history.json" / "inside");
  EXPECT_EQ(read_history(support.path()), Json::array());
  save_history(entry("new.mp3"), support.path());
  EXPECT_EQ(filenames(read_history(support.path())), std::vector<std::string>{"new.mp3"});
  ASSERT_EQ(kept_aside(support.path()).size(), 1u);
  EXPECT_TRUE(fs::is_directory(kept_aside(support.path())[0] / "inside"));
  // A missing file is no damage.
  const TempFolder fresh;
  save_history(entry("first.mp3"), fresh.path());
  EXPECT_TRUE(kept_aside(fresh.path()).empty());
}

TEST(HistoryStore, KeepsThirtyNewestFirstAndOneEntryPerFilename) {
  const TempFolder support;
  Json forty = Json::array();
  for (int i = 0; i < 40; ++i) forty.push_back(entry("file" + std::to_string(i)));
  forty.push_back("not an object");  // kept as it is
  write_file(support.path() / "history.json", to_json_text(forty));
  EXPECT_EQ(read_history(support.path()).size(), 30u);  // a reader gets the thirty newest only

  // The same name as the third entry: that one goes, the new one stands first.
  save_history(entry("file2", "again"), support.path());
  Json history = read_history(support.path());
  ASSERT_EQ(history.size(), 30u);
  EXPECT_EQ(history[0]["title"], "again");
  std::vector<std::string> expected = {"file2", "file0", "file1"};
  for (int i = 3; i < 30; ++i) expected.push_back("file" + std::to_string(i));
  EXPECT_EQ(filenames(history), expected);

  // A 31st name drops the oldest.
  save_history(entry("file-new"), support.path());
  history = read_history(support.path());
  ASSERT_EQ(history.size(), 30u);
  EXPECT_EQ(history[0]["filename"], "file-new");
  EXPECT_EQ(history[29]["filename"], "file28");

  // Every element with the name goes, not only the first; other shapes stay.
  write_file(support.path() / "history.json",
             R"([{"filename": "x"}, 7, {"filename": "x"}, {"title": "no name"}, {"filename": 5}])");
  save_history(entry("x", "latest"), support.path());
  EXPECT_EQ(to_json_text(read_history(support.path())),
            to_json_text(Json::array({entry("x", "latest"), 7, Json{{"title", "no name"}},
                                      Json{{"filename", 5}}})));
}

TEST(HistoryStore, SavesAtTheSameMomentBothLand) {
  const TempFolder support;
  HistoryStore store(support.path() / "history.json");
  for (int round = 0; round < 20; ++round) {
    std::thread first([&] { store.save_history(entry("a" + std::to_string(round))); });
    std::thread second([&] { store.save_history(entry("b" + std::to_string(round))); });
    first.join();
    second.join();
    const auto names = filenames(read_history(support.path()));
    ASSERT_GE(names.size(), 2u);
    // Both are there, in the two first places, whichever took the lock first.
    const std::set<std::string> top(names.begin(), names.begin() + 2);
    EXPECT_EQ(top, (std::set<std::string>{"a" + std::to_string(round), "b" + std::to_string(round)}));
  }
}

TEST(HistoryStore, AFailedSaveLeavesTheFileAsItWasAndReleasesTheLock) {
  const TempFolder support;
  HistoryStore store(support.path() / "history.json");
  store.save_history(entry("kept.mp3"));
  const std::string before = read_file(support.path() / "history.json");
  fs::create_directory(support.path() / "history.tmp");  // cannot be opened as a file
  EXPECT_THROW(store.save_history(entry("lost.mp3")), std::system_error);
  EXPECT_EQ(read_file(support.path() / "history.json"), before);
  fs::remove(support.path() / "history.tmp");
  store.save_history(entry("next.mp3"));  // would hang if the lock were held
  EXPECT_EQ(filenames(store.read_history()),
            (std::vector<std::string>{"next.mp3", "kept.mp3"}));

  // The disk fills up half-way through the write: no temporary file is left.
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 64;
  ::setrlimit(RLIMIT_FSIZE, &small);
  EXPECT_THROW(store.save_history(entry("too-big.mp3", std::string(200, 't'))), std::system_error);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(fs::exists(support.path() / "history.tmp"));
  EXPECT_EQ(filenames(store.read_history()), (std::vector<std::string>{"next.mp3", "kept.mp3"}));

  // The folder itself cannot be created: a file stands in its way.
  write_file(support.path() / "blocker", "");
  EXPECT_THROW(save_history(entry("x"), support.path() / "blocker" / "Quorvane"), std::system_error);
}

}  // namespace
}  // namespace quorvane
