#include "history/history_store.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <future>
#include <sstream>
#include <set>
#include <thread>

#include "support/lock_holder.h"
#include "support/temp_folder.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

HistoryEntry entry(const std::string& filename, const std::string& title = "T") {
  return HistoryEntry{.title = title,
                      .channel = "YouTube",
                      .thumbnail = "",
                      .filename = filename,
                      .mode = MediaMode::Audio,
                      .quality = 192,
                      .quality_label = "192 kbps",
                      .completed_at = 1765826000};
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

std::vector<std::string> filenames(const std::vector<HistoryItem>& history) { return filenames(to_json(history)); }

// One store per call: enough where nothing runs at the same time.
Json read_history(const fs::path& support) {
  return to_json(HistoryStore(support / "history.json").read_history());
}
void save_history(const HistoryEntry& item, const fs::path& support) {
  HistoryStore(support / "history.json").save_history(item);
}

// Waits for `pending`; should it still wait after a few seconds, fails the
// test and opens the other end of each of `fifos` until it ends.
template <typename T>
T without_hanging(std::future<T>& pending, const std::vector<fs::path>& fifos) {
  if (pending.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "still waiting";
    do {
      for (const fs::path& fifo : fifos) {
        const int other_end = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        if (other_end >= 0) ::close(other_end);
      }
    } while (pending.wait_for(milliseconds(100)) != std::future_status::ready);
  }
  return pending.get();
}

TEST(HistoryEntry, OnlyTheFormQuorvaneWritesIsAnEntryAndEveryElementComesBackUnchanged) {
  const std::string head = R"({"title": "T", "channel": "C", "thumbnail": "", "filename": "f.mp4", "mode": "video", )";
  const struct {
    const char* what;
    std::string text;
    bool entry;
  } cases[] = {
      {"with its link", head + R"("quality": 720, "qualityLabel": "720p", "completedAt": 1765826000, )"
                               R"("url": "https://youtu.be/abcdefghijk"})", true},
      {"from before links were kept", head + R"("quality": 720, "qualityLabel": "720p", "completedAt": 1765826000})",
       true},
      {"the largest numbers", head + R"("quality": 9223372036854775807, "qualityLabel": "", "completedAt": -1})", true},
      {"saved in a chosen folder", head + R"("quality": 720, "qualityLabel": "720p", "completedAt": 1, )"
                                          R"("url": "https://youtu.be/abcdefghijk", "folder": "/Volumes/Films"})",
       true},
      {"a chosen folder without a link", head + R"("quality": 720, "qualityLabel": "720p", "completedAt": 1, )"
                                                R"("folder": "/srv/média"})",
       true},
      {"the folder before the link", head + R"("quality": 720, "qualityLabel": "720p", "completedAt": 1, )"
                                            R"("folder": "/srv", "url": "u"})",
       false},
      {"a folder not named in full", head + R"("quality": 720, "qualityLabel": "720p", "completedAt": 1, )"
                                            R"("folder": "Films"})",
       false},
      {"a folder that is no text", head + R"("quality": 720, "qualityLabel": "720p", "completedAt": 1, "folder": 1})",
       false},
      {"a member after the folder", head + R"("quality": 720, "qualityLabel": "720p", "completedAt": 1, )"
                                           R"("folder": "/srv", "x": 1})",
       false},
      {"members in another order", R"({"channel": "C", "title": "T", "thumbnail": "", "filename": "f.mp4", )"
                                   R"("mode": "video", "quality": 720, "qualityLabel": "720p", "completedAt": 1})",
       false},
      {"a member more", head + R"("quality": 720, "qualityLabel": "720p", "completedAt": 1, "url": "u", "x": 1})",
       false},
      {"a member other than the link", head + R"("quality": 720, "qualityLabel": "720p", "completedAt": 1, "x": 1})",
       false},
      {"a member less", R"({"title": "T", "channel": "C", "filename": "f.mp4", "mode": "video", "quality": 720, )"
                        R"("qualityLabel": "720p", "completedAt": 1})",
       false},
      {"quality as a fraction", head + R"("quality": 720.0, "qualityLabel": "720p", "completedAt": 1})", false},
      {"time with a fraction", head + R"("quality": 720, "qualityLabel": "720p", "completedAt": 1765826000.5})",
       false},
      {"quality as text", head + R"("quality": "720", "qualityLabel": "720p", "completedAt": 1})", false},
      {"a mode Quorvane does not save", R"({"title": "T", "channel": "C", "thumbnail": "", "filename": "f.mp4", )"
                                        R"("mode": "Video", "quality": 720, "qualityLabel": "720p", "completedAt": 1})",
       false},
      {"audio", R"({"title": "T", "channel": "C", "thumbnail": "", "filename": "f.mp3", "mode": "audio", )"
                R"("quality": 192, "qualityLabel": "192 kbps", "completedAt": 1})",
       true},
      {"a title that is no text", R"({"title": null, "channel": "C", "thumbnail": "", "filename": "f.mp4", )"
                                  R"("mode": "video", "quality": 720, "qualityLabel": "720p", "completedAt": 1})",
       false},
      {"a link that is no text", head + R"("quality": 720, "qualityLabel": "720p", "completedAt": 1, "url": null})",
       false},
      {"a number past the largest", head + R"("quality": 18446744073709551615, "qualityLabel": "", "completedAt": 1})",
       false},
      {"an empty object", "{}", false},
      {"a number", "7", false},
      {"text", R"("f.mp4")", false},
      {"an array", R"([{"filename": "f.mp4"}])", false},
      {"null", "null", false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const HistoryItem item = history_item_from_json(parse_json_strict(test.text));
    EXPECT_EQ(std::holds_alternative<HistoryEntry>(item), test.entry);
    EXPECT_EQ(to_json_text(to_json(item)), test.text);
  }
  EXPECT_EQ(history_entry_from_json(parse_json_strict(cases[0].text)),
            (HistoryEntry{.title = "T",
                          .channel = "C",
                          .thumbnail = "",
                          .filename = "f.mp4",
                          .mode = MediaMode::Video,
                          .quality = 720,
                          .quality_label = "720p",
                          .completed_at = 1765826000,
                          .url = "https://youtu.be/abcdefghijk"}));
  EXPECT_EQ(history_entry_from_json(parse_json_strict(cases[1].text))->url, std::nullopt);
  EXPECT_EQ(history_entry_from_json(parse_json_strict(cases[1].text))->folder, std::nullopt);
  EXPECT_EQ(history_entry_from_json(parse_json_strict(cases[3].text))->folder, "/Volumes/Films");
}

TEST(HistoryStore, WritesTheExactTextForm) {
  const TempFolder temp;
  const fs::path support = temp.path() / "Library" / "Application Support" / "Quorvane";
  EXPECT_EQ(read_history(support), Json::array());  // nothing yet, and no folder

  save_history(entry("Old clip [abc123def45].mp3", "Old clip"), support);
  save_history(HistoryEntry{.title = "Café \a \"Live\" / Ünïcode 日本\ttab",
                            .channel = "Chan\\nel",
                            .thumbnail = "https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg",
                            .filename = "Café \a \"Live\" ⧸ Ünïcode 日本 [dQw4w9WgXcQ].mp4",
                            .mode = MediaMode::Video,
                            .quality = 1080,
                            .quality_label = "1080p",
                            .completed_at = 1765826104},
               support);
  EXPECT_EQ(read_file(support / "history.json"),
            read_file(fs::path(QUORVANE_TEST_FIXTURES) / "history_golden.json"));
  EXPECT_FALSE(fs::exists(support / "history.tmp"));
}

TEST(HistoryStore, EntriesFromBeforeLinksWereKeptComeBackByteForByte) {
  const TempFolder support;
  const fs::path file = support.path() / "history.json";
  const std::string old_file = read_file(fs::path(QUORVANE_TEST_FIXTURES) / "history_without_links.json");
  write_file(file, old_file);
  HistoryStore store(file);

  const std::vector<HistoryItem> items = store.read_history();
  ASSERT_EQ(items.size(), 2u);
  for (const HistoryItem& item : items) {
    ASSERT_TRUE(std::holds_alternative<HistoryEntry>(item));
    EXPECT_EQ(std::get<HistoryEntry>(item).url, std::nullopt);
  }
  // GET /api/history's items: the file's members, in its order, with no "url" made up.
  const std::string answer = to_json_text(to_json(items));
  EXPECT_EQ(answer, to_json_text(parse_json_strict(old_file)));
  EXPECT_EQ(answer.find("url"), std::string::npos);

  // A new entry goes first; the old ones stay exactly as they were written.
  HistoryEntry latest = entry("New [abcdefghijk].mp3", "New");
  latest.url = "https://www.youtube.com/watch?v=abcdefghijk";
  store.save_history(latest);
  EXPECT_EQ(read_file(file),
            "[\n"
            "  {\n"
            "    \"title\": \"New\",\n"
            "    \"channel\": \"YouTube\",\n"
            "    \"thumbnail\": \"\",\n"
            "    \"filename\": \"New [abcdefghijk].mp3\",\n"
            "    \"mode\": \"audio\",\n"
            "    \"quality\": 192,\n"
            "    \"qualityLabel\": \"192 kbps\",\n"
            "    \"completedAt\": 1765826000,\n"
            "    \"url\": \"https://www.youtube.com/watch?v=abcdefghijk\"\n"
            "  },\n" +
                old_file.substr(2));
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

TEST(HistoryStore, AFifoInPlaceOfTheFilesIsDamageAndHoldsNothingUp) {
  const TempFolder support;
  const fs::path file = support.path() / "history.json";
  const fs::path temporary = support.path() / "history.tmp";
  ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(temporary.c_str(), 0644), 0);  // a save's temporary file too
  HistoryStore store(file);

  auto reading = std::async(std::launch::async, [&] { return to_json(store.read_history()); });
  EXPECT_EQ(without_hanging(reading, {file}), Json::array());

  auto saving = std::async(std::launch::async, [&] {
    store.save_history(entry("new.mp3"));
    return true;
  });
  EXPECT_TRUE(without_hanging(saving, {file, temporary}));
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(filenames(store.read_history()), std::vector<std::string>{"new.mp3"});
  // The FIFO itself stands aside as the damaged file.
  int fifos_aside = 0;
  for (const auto& item : fs::directory_iterator(support.path())) {
    if (item.path().filename().string().starts_with("history.damaged-") && fs::is_fifo(item.path())) ++fifos_aside;
  }
  EXPECT_EQ(fifos_aside, 1);
  EXPECT_FALSE(fs::exists(temporary));
}

TEST(HistoryStore, KeepsThirtyNewestFirstAndOneEntryPerFilename) {
  const TempFolder support;
  Json forty = Json::array();
  for (int i = 0; i < 40; ++i) forty.push_back(to_json(entry("file" + std::to_string(i))));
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
            to_json_text(Json::array({to_json(entry("x", "latest")), 7, Json{{"title", "no name"}},
                                      Json{{"filename", 5}}})));
}

// Removing takes every element with the name and nothing else, in the same
// text form; a name not there, or clearing an empty history, is no failure.
TEST(HistoryStore, RemovesOneEntryOrAllAndLeavesTheFiles) {
  const TempFolder support;
  const fs::path file = support.path() / "history.json";
  HistoryStore store(file);
  write_file(file, to_json_text_indented(Json::array({to_json(entry("a.mp3")), Json{{"filename", "b.mp3"}, {"x", 1}},
                                                      7, to_json(entry("c.mp3")), to_json(entry("b.mp3"))}),
                                         2));
  write_file(support.path() / "b.mp3", "sound");

  const std::string without_b =
      to_json_text_indented(Json::array({to_json(entry("a.mp3")), 7, to_json(entry("c.mp3"))}), 2);
  store.remove_from_history("b.mp3");
  EXPECT_EQ(read_file(file), without_b);
  store.remove_from_history("b.mp3");
  store.remove_from_history("never there.mp3");
  EXPECT_EQ(read_file(file), without_b);
  EXPECT_TRUE(fs::exists(support.path() / "b.mp3"));

  store.clear_history();
  EXPECT_EQ(read_file(file), "[]");
  EXPECT_TRUE(store.read_history().empty());
  store.clear_history();
  store.save_history(entry("d.mp3"));
  EXPECT_EQ(filenames(store.read_history()), std::vector<std::string>{"d.mp3"});
  EXPECT_FALSE(fs::exists(support.path() / "history.tmp"));

  // A damaged file is kept aside first, as by a save.
  write_file(file, "[not json");
  store.clear_history();
  EXPECT_EQ(read_file(file), "[]");
  int kept_aside = 0;
  for (const auto& found : fs::directory_iterator(support.path())) {
    kept_aside += found.path().filename().string().starts_with("history.damaged-");
  }
  EXPECT_EQ(kept_aside, 1);
}

// Removing waits for its turn as a save does, and gives up as one does.
TEST(HistoryStore, RemovingWaitsForTheLockAndLosesNoSaveMadeMeanwhile) {
  const TempFolder support;
  const fs::path file = support.path() / "history.json";
  HistoryStore store(file, milliseconds(300));
  store.save_history(entry("a.mp3"));
  store.save_history(entry("b.mp3"));
  {
    testing::LockHolder other_process(support.path() / "history.lock");
    EXPECT_THROW(store.remove_from_history("a.mp3"), std::system_error);
    EXPECT_THROW(store.clear_history(), std::system_error);
  }
  // Another process's store saved after this one last read the file.
  HistoryStore(file).save_history(entry("other.mp3"));
  store.remove_from_history("a.mp3");
  EXPECT_EQ(filenames(HistoryStore(file).read_history()), (std::vector<std::string>{"other.mp3", "b.mp3"}));
}

TEST(HistoryStore, ReadersSeeEveryChangeToTheFile) {
  const TempFolder support;
  const fs::path file = support.path() / "history.json";
  const HistoryStore reader(file);
  EXPECT_EQ(filenames(reader.read_history()), std::vector<std::string>{});

  // Saved by another store, as another Quorvane process would.
  HistoryStore(file).save_history(entry("saved.mp3"));
  EXPECT_EQ(filenames(reader.read_history()), std::vector<std::string>{"saved.mp3"});

  // Edited in place: the same size, very likely in the same second.
  write_file(file, R"([{"filename": "aaa"}])");
  EXPECT_EQ(filenames(reader.read_history()), std::vector<std::string>{"aaa"});
  write_file(file, R"([{"filename": "bbb"}])");
  EXPECT_EQ(filenames(reader.read_history()), std::vector<std::string>{"bbb"});

  write_file(file, "[");
  EXPECT_EQ(filenames(reader.read_history()), std::vector<std::string>{});
  write_file(file, R"([{"filename": "ccc"}])");
  EXPECT_EQ(filenames(reader.read_history()), std::vector<std::string>{"ccc"});
  fs::remove(file);
  EXPECT_EQ(filenames(reader.read_history()), std::vector<std::string>{});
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

TEST(HistoryStore, ManySavesAtOnceLoseNoneWhileReadersSeeWholeHistories) {
  const TempFolder support;
  HistoryStore store(support.path() / "history.json");
  store.save_history(entry("first"));
  std::atomic<bool> saving = true;
  std::atomic<int> bad_reads = 0;
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&] {
      while (saving) {
        const auto names = filenames(store.read_history());
        // A reader between two saves sees one or the other, never a gap.
        if (names.empty() || names.back() != "first") ++bad_reads;
      }
    });
  }
  std::vector<std::thread> savers;
  for (int s = 0; s < 6; ++s) {
    savers.emplace_back([&store, s] {
      for (int i = 0; i < 4; ++i) store.save_history(entry(std::to_string(s) + "-" + std::to_string(i)));
    });
  }
  for (std::thread& saver : savers) saver.join();
  saving = false;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(bad_reads, 0);
  const auto names = filenames(store.read_history());
  std::set<std::string> expected = {"first"};
  for (int s = 0; s < 6; ++s) {
    for (int i = 0; i < 4; ++i) expected.insert(std::to_string(s) + "-" + std::to_string(i));
  }
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
  EXPECT_EQ(names.size(), expected.size());
}

TEST(HistoryStore, ALockHeldElsewhereFailsSavesInTimeAndNeverHoldsUpReaders) {
  const TempFolder support;
  const fs::path file = support.path() / "history.json";
  const auto wait = milliseconds(1000);
  HistoryStore store(file, wait);
  store.save_history(entry("kept.mp3"));
  const std::string before = read_file(file);

  testing::LockHolder other_process(support.path() / "history.lock");
  const auto attempt = [&store](const std::string& name) {
    try {
      store.save_history(entry(name));
      return std::error_code();
    } catch (const std::system_error& failure) {
      return failure.code();
    }
  };
  const auto start = steady_clock::now();
  auto first = std::async(std::launch::async, attempt, "first.mp3");
  auto second = std::async(std::launch::async, attempt, "second.mp3");
  std::this_thread::sleep_for(milliseconds(100));  // both are waiting by now

  // Readers answer at once, here and in a store of its own.
  const auto reading = steady_clock::now();
  EXPECT_EQ(filenames(store.read_history()), std::vector<std::string>{"kept.mp3"});
  EXPECT_EQ(filenames(HistoryStore(file).read_history()), std::vector<std::string>{"kept.mp3"});
  EXPECT_LT(steady_clock::now() - reading, wait / 2);

  // Both saves give up once the wait is over, the second not a whole wait later.
  EXPECT_EQ(first.get(), std::errc::timed_out);
  EXPECT_EQ(second.get(), std::errc::timed_out);
  const auto elapsed = steady_clock::now() - start;
  EXPECT_GE(elapsed, wait);
  EXPECT_LT(elapsed, wait * 9 / 5);
  EXPECT_EQ(read_file(file), before);
  EXPECT_FALSE(fs::exists(support.path() / "history.tmp"));

  other_process.release();
  store.save_history(entry("next.mp3"));
  EXPECT_EQ(filenames(store.read_history()), (std::vector<std::string>{"next.mp3", "kept.mp3"}));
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
  EXPECT_EQ(filenames(store.read_history()), (std::vector<std::string>{"next.mp3", "kept.mp3"}));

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
