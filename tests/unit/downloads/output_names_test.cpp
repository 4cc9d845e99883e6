#include "downloads/output_names.h"

#include <gtest/gtest.h>

#include <fstream>

#include "links/link_shape.h"
#include "support/temp_folder.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

constexpr const char* PLAIN = "%(title).160B [%(id)s].%(ext)s";

TEST(LinkShape, NamesTheVideoOrTheList) {
  const struct {
    const char* link;
    const char* video_id;
    bool names_list;
  } cases[] = {
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ", false},
      {"https://www.youtube.com/watch?feature=share&v=dQw4w9WgXcQ&list=PLx#t=3", "dQw4w9WgXcQ", false},
      {"https://youtu.be/dQw4w9WgXcQ?si=abc", "dQw4w9WgXcQ", false},
      {"https://YOUTU.BE/dQw4w9WgXcQ", "dQw4w9WgXcQ", false},
      {"https://www.youtube.com/shorts/abcdefghijk", "abcdefghijk", false},
      {"https://m.youtube.com/embed/abc-efg_ijk?start=4", "abc-efg_ijk", false},
      {"https://www.youtube.com/live/abcdefghijk", "abcdefghijk", false},
      {"https://user@youtube.com:443/watch?v=abcdefghijk", "abcdefghijk", false},
      {"https://www.youtube.com/watch?v=short", "", false},  // not an id
      {"https://www.youtube.com/watch?vv=abcdefghijk", "", false},
      {"https://www.youtube.com/", "", true},  // the home feed
      {"https://www.youtube.com/playlist?list=PLx", "", true},
      {"https://www.youtube.com/watch?list=PLx", "", true},
      {"https://www.youtube.com/@SomeChannel", "", true},
      {"https://www.youtube.com/channel/UCabc/videos", "", true},
      {"https://www.youtube.com/c/Name", "", true},
      {"https://www.youtube.com/user/Name", "", true},
      {"https://youtu.be/playlist", "", false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.link);
    const LinkShape shape = link_shape(test.link);
    EXPECT_EQ(shape.video_id, test.video_id);
    EXPECT_EQ(shape.names_list, test.names_list);
  }
}

struct Folder {
  TempFolder temp;
  void add(const std::string& name) const { std::ofstream(temp.path() / name) << "x"; }
};

HistoryEntry entry(const std::string& filename, MediaMode mode, long long quality) {
  return HistoryEntry{.filename = filename, .mode = mode, .quality = quality};
}

TEST(OutputNames, ThePlainNameUnlessAnotherQualityHoldsIt) {
  const struct {
    const char* what;
    std::vector<std::string> files;
    std::vector<HistoryItem> history;
    MediaMode mode;
    long long quality;
    std::string expected;
  } cases[] = {
      {"an empty folder", {}, {}, MediaMode::Video, 360, PLAIN},
      {"another video's file", {"T [otherid1234].mp4"}, {}, MediaMode::Video, 360, PLAIN},
      {"the MP3 of the video", {"T [abcdefghijk].mp3"}, {}, MediaMode::Video, 360, PLAIN},
      {"the video, for an MP3", {"T [abcdefghijk].mp4"}, {}, MediaMode::Audio, 192, PLAIN},
      {"partial files", {"T [abcdefghijk].mp4.part", "T [abcdefghijk].mp4.ytdl"}, {},
       MediaMode::Video, 360, PLAIN},
      {"another quality's suffixed file", {"T [abcdefghijk] 240p.mp4"}, {}, MediaMode::Video, 360, PLAIN},
      {"the same quality, as the history says", {"T [abcdefghijk].mp4"},
       {entry("T [abcdefghijk].mp4", MediaMode::Video, 360)}, MediaMode::Video, 360, PLAIN},
      {"another quality", {"T [abcdefghijk].mp4"}, {entry("T [abcdefghijk].mp4", MediaMode::Video, 240)},
       MediaMode::Video, 360, "%(title).160B [%(id)s] 360p.%(ext)s"},
      {"a file the history does not know", {"T [abcdefghijk].webm"}, {}, MediaMode::Video, 1080,
       "%(title).160B [%(id)s] 1080p.%(ext)s"},
      // Only entries as Quorvane writes them vouch for a file; an edited one does not.
      {"an edited entry", {"T [abcdefghijk].mp4"},
       {Json{{"filename", "T [abcdefghijk].mp4"}, {"mode", "video"}, {"quality", 360}}}, MediaMode::Video, 360,
       "%(title).160B [%(id)s] 360p.%(ext)s"},
      {"another bitrate", {"T [abcdefghijk].mp3"}, {entry("T [abcdefghijk].mp3", MediaMode::Audio, 320)},
       MediaMode::Audio, 128, "%(title).160B [%(id)s] 128 kbps.%(ext)s"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const Folder folder;
    for (const std::string& name : test.files) folder.add(name);
    OutputNames names;
    EXPECT_EQ(names.claim(folder.temp.path(), "abcdefghijk", test.mode, test.quality, test.history).output_template(),
              test.expected);
  }
  // A video whose id is not known always gets the quality in its name.
  OutputNames names;
  EXPECT_EQ(names.claim(Folder().temp.path(), "", MediaMode::Video, 720, {}).output_template(),
            "%(title).160B [%(id)s] 720p.%(ext)s");
}

TEST(OutputNames, ARunningDownloadHoldsThePlainNameForItsQuality) {
  const Folder folder;
  OutputNames names;
  const fs::path where = folder.temp.path();
  {
    const OutputNames::Claim first = names.claim(where, "abcdefghijk", MediaMode::Video, 240, {});
    EXPECT_EQ(first.output_template(), PLAIN);
    EXPECT_EQ(names.claim(where, "abcdefghijk", MediaMode::Video, 240, {}).output_template(), PLAIN);
    EXPECT_EQ(names.claim(where, "abcdefghijk", MediaMode::Video, 360, {}).output_template(),
              "%(title).160B [%(id)s] 360p.%(ext)s");
    EXPECT_EQ(names.claim(where, "abcdefghijk", MediaMode::Audio, 192, {}).output_template(), PLAIN);
  }
  // Once it has ended, the folder decides.
  EXPECT_EQ(names.claim(where, "abcdefghijk", MediaMode::Video, 360, {}).output_template(), PLAIN);
}

}  // namespace
}  // namespace quorvane
