#include <gtest/gtest.h>

#include "common/platform.h"
#include "common/sentences.h"

namespace quorvane {
namespace {

// The sentences whose advice depends on the system and on how Quorvane was
// set up: from the source folder on macOS and on Linux, and installed.
TEST(PackagedWords, EachSystemAndSetupHasItsOwnAdvice) {
  const struct {
    const char* what;
    std::string_view built;  // the sentence on the system this test runs on
    std::string_view on_macos, on_linux, packaged;
  } cases[] = {
      {"ffmpeg missing", sentences::FFMPEG_MISSING.text,
       "Quorvane's ffmpeg is missing. Double-click start.command to set it up again.",
       "Quorvane's ffmpeg is missing. Run ./start.command in Quorvane's folder to set it up again.",
       "Quorvane's ffmpeg is missing. Reinstall Quorvane, then try again."},
      {"runtime missing at start", sentences::RUNTIME_MISSING,
       "Quorvane's local runtime is not installed. Double-click start.command to set it up.",
       "Quorvane's local runtime is not installed. Run ./start.command in Quorvane's folder to set it up.",
       "Quorvane's local runtime is not installed. Reinstall Quorvane."},
      {"engine out of date", sentences::ENGINE_OUT_OF_DATE.text,
       "Quorvane's downloader engine is out of date. Run start.command to update it.",
       "Quorvane's downloader engine is out of date. Run ./start.command in Quorvane's folder to update it.",
       "Quorvane's downloader engine is out of date. Quorvane is fetching a current one: try again in a minute."},
      {"engine too old for the cookies", sentences::COOKIES_TOO_NEW.text,
       "Quorvane's downloader engine is too old to read {browser}'s cookies. Run start.command to update it, then "
       "try again.",
       "Quorvane's downloader engine is too old to read {browser}'s cookies. Run ./start.command in Quorvane's "
       "folder to update it, then try again.",
       "Quorvane's downloader engine is too old to read {browser}'s cookies. Quorvane is fetching a current one: "
       "try again in a minute."},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(test.built, macos_or(test.on_macos, test.on_linux));
    EXPECT_EQ(sentences::as_packaged(test.on_macos), test.packaged);
    EXPECT_EQ(sentences::as_packaged(test.on_linux), test.packaged);
    EXPECT_EQ(sentences::as_packaged(test.packaged), test.packaged);
    EXPECT_EQ(test.on_linux.find("ouble-click"), std::string_view::npos);
    EXPECT_EQ(test.packaged.find("start.command"), std::string_view::npos);
  }
  // The kind stays; a sentence without such advice stays as it is.
  const Failure packaged = sentences::as_packaged(Failure(sentences::ENGINE_OUT_OF_DATE));
  EXPECT_EQ(packaged.kind, FailureKind::EngineOutdated);
  EXPECT_EQ(packaged.sentence, cases[2].packaged);
  EXPECT_EQ(sentences::as_packaged(sentences::NO_CONNECTION.text), sentences::NO_CONNECTION.text);
}

// Linux names its own folders: none of Finder's, and its download folder
// (the user's, often translated) not as "Downloads".
TEST(PackagedWords, FoldersAreNamedAsThisSystemKeepsThem) {
  const struct {
    const char* what;
    std::string_view built, on_macos, on_linux;
  } cases[] = {
      {"support folder", sentences::SUPPORT_FOLDER_NOT_WRITABLE.text,
       "Quorvane may not write to its own folder, Library / Application Support / Quorvane. Check its permissions, "
       "then try again.",
       "Quorvane may not write to its own folder, ~/.local/share/quorvane. Check its permissions, then try again."},
      {"partial files' folder", sentences::TEMP_FOLDER_NOT_WRITABLE.text,
       "Quorvane may not write to its folder for partial downloads, Library / Caches / Quorvane / temp. Check its "
       "permissions, then try again.",
       "Quorvane may not write to its folder for partial downloads, ~/.cache/quorvane/temp. Check its permissions, "
       "then try again."},
      {"download folder", sentences::FOLDER_NOT_WRITABLE.text,
       "Quorvane may not write to its folders. Check the permissions of Downloads / Quorvane, then try again.",
       "Quorvane may not write to its folders. Check the permissions of the Quorvane folder in your download "
       "folder, then try again."},
      {"no file manager", sentences::NO_FILE_MANAGER.text,
       "This computer has no program that can show the folder. Open Downloads / Quorvane yourself.",
       "This computer has no program that can show the folder. Open the download's folder yourself."},
      {"the download folder's name", sentences::DEFAULT_FOLDER_NAME, "Downloads / Quorvane", "your download folder"},
      {"saved", sentences::SAVED, "Saved to Downloads / Quorvane",
       "Saved to the Quorvane folder in your download folder"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(test.built, macos_or(test.on_macos, test.on_linux));
    EXPECT_EQ(test.on_linux.find("Library"), std::string_view::npos);
    EXPECT_EQ(test.on_linux.find("Downloads"), std::string_view::npos);
  }
}

}  // namespace
}  // namespace quorvane
