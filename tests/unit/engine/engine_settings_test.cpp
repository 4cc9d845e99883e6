#include "engine/engine_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {
namespace {

const EngineProfile CURRENT_ENGINE{"2026.08.19", JsRuntime{"deno", "/rt/deno", "2.9.6"}};

std::vector<std::string> common_download_arguments() {
  return {"--ignore-config", "--no-colors", "-q", "--newline", "--progress",
          "--progress-template",
          "download:QVDL %(.{progress.status,progress.downloaded_bytes,progress.total_bytes,"
          "progress.total_bytes_estimate,progress.speed,progress.eta,info.format_id})j",
          "--progress-template", "postprocess:QVPP %(progress.{status,postprocessor})j\r",
          "--print", "after_move:QVDONE %(.{id,title,filepath})j", "--no-playlist", "--playlist-items", "1",
          "--break-match-filters", "!is_live & live_status!=?is_live & live_status!=?is_upcoming", "--socket-timeout", "30",
          "--retries", "5", "--fragment-retries", "5", "-N", "4", "--continue", "--no-overwrites",
          "--abort-on-unavailable-fragments", "--no-mtime", "--ffmpeg-location", "/opt/ffmpeg",
          "-P", "home:/h/Downloads/Quorvane", "-P", "temp:/h/Library/Caches/Quorvane/temp",
          "-o", "%(title).160B [%(id)s].%(ext)s"};
}

DownloadSettings with_paths(DownloadSettings settings) {
  settings.ffmpeg_location = "/opt/ffmpeg";
  settings.finished_folder = "/h/Downloads/Quorvane";
  settings.partial_folder = "/h/Library/Caches/Quorvane/temp";
  return settings;
}

TEST(LookupArguments, ArePinned) {
  EXPECT_EQ(lookup_arguments(LookupSettings{}, "https://youtu.be/-x"),
            (std::vector<std::string>{"--ignore-config", "--no-colors", "-q", "-J",
                                      "--no-playlist", "--flat-playlist", "--socket-timeout", "25", "--retries",
                                      "2", "--extractor-retries", "2", "--", "https://youtu.be/-x"}));
  // The current engine is told where its JavaScript runtime is; Debian's 2023 one knows no such option.
  // Both are told not to look for updates of their own.
  EXPECT_EQ(lookup_arguments(LookupSettings{}, "https://youtu.be/-x", CURRENT_ENGINE),
            (std::vector<std::string>{"--ignore-config", "--no-colors", "--no-update", "-q", "-J",
                                      "--no-playlist", "--flat-playlist", "--js-runtimes", "deno:/rt/deno",
                                      "--socket-timeout", "25", "--retries", "2", "--extractor-retries", "2",
                                      "--", "https://youtu.be/-x"}));
  std::vector<std::string> debian = lookup_arguments(LookupSettings{}, "u");
  debian.insert(debian.begin() + 2, "--no-update");
  EXPECT_EQ(lookup_arguments(LookupSettings{}, "u", EngineProfile{"2023.03.04", CURRENT_ENGINE.js_runtime}), debian);
}

// A list is read flat, its first 500 entries, and is never cut down to one video.
TEST(LookupArguments, AListsLookUpReadsItsFirstEntriesFlat) {
  const std::string list = "https://www.youtube.com/playlist?list=PLx";
  EXPECT_EQ(lookup_arguments(playlist_lookup_settings(), list, CURRENT_ENGINE),
            (std::vector<std::string>{"--ignore-config", "--no-colors", "--no-update", "-q", "-J",
                                      "--flat-playlist", "--playlist-items", "1:500", "--js-runtimes",
                                      "deno:/rt/deno", "--socket-timeout", "25", "--retries", "2",
                                      "--extractor-retries", "2", "--", list}));
  // An engine readied ahead for videos is not one for lists: their options differ.
  EXPECT_NE(lookup_arguments(playlist_lookup_settings(), "", CURRENT_ENGINE),
            lookup_arguments(LookupSettings{}, "", CURRENT_ENGINE));
}

// The option appears with a sign-in only, as one argument for its value,
// before the link's "--" (or the record) so that it is read as an option.
TEST(EngineArguments, CarryTheBrowsersSignInOnlyWhenOneIsChosen) {
  const auto sign_in_of = [](const std::vector<std::string>& arguments) -> std::optional<std::string> {
    const auto option = std::find(arguments.begin(), arguments.end(), "--cookies-from-browser");
    if (option == arguments.end()) return std::nullopt;
    EXPECT_EQ(std::count(arguments.begin(), arguments.end(), "--cookies-from-browser"), 1);
    EXPECT_NE(option + 1, arguments.end());
    const auto end = std::find(arguments.begin(), arguments.end(), "--");
    const auto record = std::find(arguments.begin(), arguments.end(), "--load-info-json");
    EXPECT_LT(option + 1, std::min(end, record));
    return *(option + 1);
  };
  struct Case {
    std::string value;
    std::optional<std::string> given;
  };
  const Case cases[] = {{"", std::nullopt},
                        {"chromium:Default", "chromium:Default"},
                        {"chrome:Profile 3", "chrome:Profile 3"},
                        {"safari", "safari"}};
  for (const Case& c : cases) {
    for (const EngineProfile& profile : {EngineProfile{}, CURRENT_ENGINE}) {
      EXPECT_EQ(sign_in_of(lookup_arguments(LookupSettings{.cookies_from_browser = c.value}, "-u", profile)),
                c.given) << c.value;
      for (DownloadSettings settings : {video_download_settings(720), audio_download_settings(128)}) {
        settings = with_paths(settings);
        settings.cookies_from_browser = c.value;
        EXPECT_EQ(sign_in_of(download_arguments(settings, "-u", profile)), c.given) << c.value;
        settings.info_record_file = "/h/record.json";
        EXPECT_EQ(sign_in_of(download_arguments(settings, "-u", profile)), c.given) << c.value;
      }
    }
  }
  // Otherwise the arguments are those without a sign-in.
  std::vector<std::string> with = lookup_arguments(LookupSettings{.cookies_from_browser = "firefox:x"}, "u");
  std::erase(with, "--cookies-from-browser");
  std::erase(with, "firefox:x");
  EXPECT_EQ(with, lookup_arguments(LookupSettings{}, "u"));
}

TEST(DownloadArguments, ArePinnedForBothModes) {
  std::vector<std::string> video = common_download_arguments();
  video.insert(video.end(), {"-f", "bv+ba/b", "-S", "res:720,vcodec:h264,acodec:aac",
                             "--merge-output-format", "mp4", "--embed-metadata", "--", "https://youtu.be/x"});
  EXPECT_EQ(download_arguments(with_paths(video_download_settings(720)), "https://youtu.be/x"), video);

  std::vector<std::string> audio = common_download_arguments();
  audio.insert(audio.end(), {"-f", "bestaudio/best", "-x", "--audio-format", "mp3", "--audio-quality", "192K",
                             "--embed-metadata", "--embed-thumbnail", "--", "-oops"});
  EXPECT_EQ(download_arguments(with_paths(audio_download_settings(192)), "-oops"), audio);

  // The current engine: its runtime named, and its post-processing lines end by themselves.
  std::vector<std::string> current = download_arguments(with_paths(audio_download_settings(192)), "-oops", CURRENT_ENGINE);
  std::vector<std::string> expected = audio;
  std::replace(expected.begin(), expected.end(), std::string("postprocess:QVPP %(progress.{status,postprocessor})j\r"),
               std::string("postprocess:QVPP %(progress.{status,postprocessor})j"));
  expected.insert(std::find(expected.begin(), expected.end(), "--socket-timeout"), {"--js-runtimes", "deno:/rt/deno"});
  expected.insert(expected.begin() + 2, "--no-update");
  EXPECT_EQ(current, expected);
  // No runtime found: nothing named.
  EXPECT_EQ(download_arguments(with_paths(audio_download_settings(192)), "u", EngineProfile{"2026.08.19", {}}),
            [&] {
              auto without = expected;
              without.erase(std::find(without.begin(), without.end(), "--js-runtimes"),
                            std::find(without.begin(), without.end(), "--socket-timeout"));
              without.back() = "u";
              return without;
            }());

  // From a look-up's record: the record's file instead of the link, and the
  // link's page should the record fail.
  DownloadSettings from_record = with_paths(video_download_settings(720));
  from_record.info_record_file = "/cache/records/x.info.json";
  std::vector<std::string> loaded = video;
  loaded.erase(loaded.end() - 2, loaded.end());
  loaded.insert(loaded.end(), {"--abort-on-error", "--load-info-json", "/cache/records/x.info.json"});
  EXPECT_EQ(download_arguments(from_record, "https://youtu.be/x"), loaded);
}

// The words after "--remote-components" in `arguments`, or "" without it;
// "twice" when it comes more than once.
std::string remote_components(const std::vector<std::string>& arguments) {
  const auto named = std::find(arguments.begin(), arguments.end(), "--remote-components");
  if (named == arguments.end() || named + 1 == arguments.end()) return "";
  if (std::find(named + 1, arguments.end(), "--remote-components") != arguments.end()) return "twice";
  return *(named + 1);
}

// An engine without the solver scripts is told to fetch them, in look-ups and
// downloads alike, once it can run them and knows the option.
TEST(EngineArguments, AskForTheSolverExactlyWhenTheEngineLacksItAndCanUseIt) {
  const std::optional<JsRuntime> deno = JsRuntime{"deno", "/rt/deno", "2.9.6"};
  const struct {
    const char* name;
    EngineProfile profile;
    std::string components;
  } cases[] = {
      {"current without the solver, with deno", {"2026.08.19", deno, false}, "ejs:github"},
      {"current with the solver, with deno", {"2026.08.19", deno, true}, ""},
      {"current without the solver or a runtime", {"2026.08.19", {}, false}, ""},
      {"current with the solver, no runtime", {"2026.08.19", {}, true}, ""},
      {"the first with the option", {"2025.11.12", deno, false}, "ejs:github"},
      {"too old for the option", {"2025.10.22", deno, false}, ""},
      {"Debian's", {"2023.03.04", deno, false}, ""},
      {"unknown", {"", deno, false}, ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(remote_components(lookup_arguments(LookupSettings{}, "u", test.profile)), test.components);
    for (const DownloadSettings& settings : {audio_download_settings(192), video_download_settings(720)}) {
      const auto arguments = download_arguments(with_paths(settings), "u", test.profile);
      EXPECT_EQ(remote_components(arguments), test.components);
      // An option, before the link.
      if (!test.components.empty()) {
        EXPECT_LT(std::find(arguments.begin(), arguments.end(), "--remote-components"),
                  std::find(arguments.begin(), arguments.end(), "--"));
      }
    }
  }
}

// The value after each of the options that name a path.
std::vector<std::string> path_arguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> paths;
  for (auto at = arguments.begin(); at + 1 < arguments.end(); ++at) {
    if (*at == "--ffmpeg-location" || *at == "-P" || *at == "--load-info-json") paths.push_back(*(at + 1));
  }
  return paths;
}

TEST(DownloadArguments, NamePathsRelativeToTheWorkingFolderSoNoneIsExpanded) {
  const struct {
    const char* what;
    std::string working, ffmpeg, finished, partial, record;
    std::vector<std::string> expected;  // ffmpeg, home, temp, record
  } cases[] = {
      {"a plain home", "/h", "/usr/bin/ffmpeg", "/h/Downloads/Quorvane", "/h/Library/Caches/Quorvane/temp",
       "/h/Library/Caches/Quorvane/records/x.info.json",
       // The temp folder is taken under the home folder.
       {"./../usr/bin/ffmpeg", "home:./Downloads/Quorvane", "temp:./../../Library/Caches/Quorvane/temp",
        "./Library/Caches/Quorvane/records/x.info.json"}},
      {"a home the engine would expand", "/Users/$HOME ~%PATH%'\"", "/Users/$HOME ~%PATH%'\"/app/bin/ffmpeg",
       "/Users/$HOME ~%PATH%'\"/Downloads/Quorvane", "/Users/$HOME ~%PATH%'\"/Library/Caches/Quorvane/temp",
       "/Users/$HOME ~%PATH%'\"/Library/Caches/Quorvane/records/x.info.json",
       {"./app/bin/ffmpeg", "home:./Downloads/Quorvane", "temp:./../../Library/Caches/Quorvane/temp",
        "./Library/Caches/Quorvane/records/x.info.json"}},
      {"a folder named \"~\" first", "/h", "/h/~/ffmpeg", "/h/~", "/h/~/temp", "/h/~/x.info.json",
       {"./~/ffmpeg", "home:./~", "temp:./temp", "./~/x.info.json"}},
      {"no working folder: as given", "", "/usr/bin/ffmpeg", "/h/Downloads", "/h/temp", "/h/x.info.json",
       {"/usr/bin/ffmpeg", "home:/h/Downloads", "temp:/h/temp", "/h/x.info.json"}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    DownloadSettings settings = audio_download_settings(192);
    settings.working_folder = test.working;
    settings.ffmpeg_location = test.ffmpeg;
    settings.finished_folder = test.finished;
    settings.partial_folder = test.partial;
    settings.info_record_file = test.record;
    EXPECT_EQ(path_arguments(download_arguments(settings, "https://youtu.be/x")), test.expected);
  }
}

}  // namespace
}  // namespace quorvane
