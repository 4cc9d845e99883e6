#include "engine/error_wording.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>
#include <string>

#include "engine/engine_error_text.h"

namespace quorvane {
namespace {

constexpr const char* SIGN_IN =
    "YouTube asked for a sign-in check. Try again in a few minutes or update Quorvane's "
    "downloader engine.";
constexpr const char* PRIVATE =
    "That video is private and cannot be downloaded without its owner's access.";
constexpr const char* UNAVAILABLE = "That video is unavailable in this location or has been removed.";
constexpr const char* RESTRICTED = "YouTube has restricted that video, so Quorvane cannot save it.";
constexpr const char* ADULTS = "YouTube shows that video only to signed-in adults, so Quorvane cannot save it.";
constexpr const char* MEMBERS = "That video is only for the channel's members, so Quorvane cannot save it.";
constexpr const char* COUNTRY = "YouTube does not offer that video in your country.";
constexpr const char* LIMITED = "YouTube is limiting requests from this computer. Wait up to an hour, then try again.";
constexpr const char* LIVE = "Live and upcoming streams are not supported yet.";
constexpr const char* DRM = "That video is protected against copying, so Quorvane cannot save it.";
constexpr const char* OUT_OF_DATE = "Quorvane's downloader engine is out of date. Run start.command to update it.";
constexpr const char* OFFLINE = "Quorvane could not reach YouTube. Check the internet connection, then try again.";
constexpr const char* FALLBACK =
    "YouTube did not provide a downloadable file for that selection. Try another quality or link.";
constexpr const char* BLOCKED =
    "YouTube is refusing requests from this network for now. Try again later, or from another network.";
constexpr const char* CHECK_NOT_SOLVED =
    "Quorvane's downloader engine could not solve YouTube's check for this video. Update the engine, then try again.";
constexpr const char* QUALITY_GONE =
    "YouTube no longer offers that quality for this video. Look it up again, then choose another quality.";
constexpr const char* REFUSED = "YouTube refused the download. Try again in a moment.";
constexpr const char* FOLDER = "Quorvane may not write to its folders. Check the permissions of Downloads / Quorvane, then try again.";
constexpr const char* ALLOW_DOWNLOADS =
    "Quorvane may not write to Downloads / Quorvane. Allow it in System Settings › Privacy & Security › Files and "
    "Folders, then try again.";

// The engines' own warnings, as they print them.
constexpr const char* NO_RUNTIME =
    "WARNING: [youtube] No supported JavaScript runtime could be found. Only deno is enabled by default; to use another "
    "runtime add  --js-runtimes RUNTIME[:PATH]  to your command/config. YouTube extraction without a JS runtime has "
    "been deprecated, and some formats may be missing. See  https://github.com/yt-dlp/yt-dlp/wiki/EJS  for details on "
    "installing one";
constexpr const char* N_CHALLENGE =
    "WARNING: [youtube] AbCdEfGhIjK: n challenge solving failed: Some formats may be missing. Ensure you have a "
    "supported JavaScript runtime and challenge solver script distribution installed. Review any warnings presented "
    "before this message. For more details, refer to  https://github.com/yt-dlp/yt-dlp/wiki/EJS";
constexpr const char* SIGNATURE =
    "WARNING: [youtube] AbCdEfGhIjK: Signature solving failed: Some formats may be missing. Ensure you have a "
    "supported JavaScript runtime and challenge solver script distribution installed.";
constexpr const char* REMOTE_SKIPPED =
    "WARNING: Remote components challenge solver script (deno) and NPM package (deno) were skipped. These may be "
    "required to solve JS challenges. You can enable these downloads with  --remote-components ejs:github  "
    "(recommended) or  --remote-components ejs:npm , respectively. For more information and alternatives, refer to  "
    "https://github.com/yt-dlp/yt-dlp/wiki/EJS";
constexpr const char* ONLY_IMAGES =
    "WARNING: [youtube] AbCdEfGhIjK: Only images are available for download. Use --list-formats to see them";
constexpr const char* DRM_ONLY_IMAGES =
    "WARNING: [youtube] AbCdEfGhIjK: This video is DRM protected and only images are available for download. Use "
    "--list-formats to see them";
constexpr const char* RETRYING = "WARNING: [youtube] The read operation timed out. Retrying (1/2)...";
constexpr const char* OLD_RELEASE =
    "WARNING: Your yt-dlp version (2026.08.19) is older than 90 days!";
constexpr const char* NO_FORMAT =
    "ERROR: [youtube] AbCdEfGhIjK: Requested format is not available. Use --list-formats for a list of available "
    "formats";
constexpr const char* PRIVATE_ERROR =
    "ERROR: [youtube] AbCdEfGhIjK: Private video. Sign in if you've been granted access to this video. Use "
    "--cookies-from-browser or --cookies for the authentication. See  "
    "https://github.com/yt-dlp/yt-dlp/wiki/FAQ#how-do-i-pass-cookies-to-yt-dlp  for how to manually pass cookies";

// The engine's standard error, line by line, as a run collects it.
EngineReport report_of(std::initializer_list<const char*> lines, const std::string& fallback = "failed with status 1.") {
  EngineErrorText text;
  for (const char* line : lines) text.take_line(line);
  return text.report(fallback);
}

TEST(FriendlyError, ChoosesTheFirstMatchingSentence) {
  const struct {
    std::string message;
    const char* expected;
  } cases[] = {
      {"ERROR: [youtube] abc: Sign in to confirm you're not a bot. Use --cookies", SIGN_IN},
      {"NOT A BOT", SIGN_IN},
      {"ERROR: [youtube] dQw4w9WgXcQ: Private video. Sign in if you've been granted access",
       PRIVATE},
      {"ERROR: [youtube] abc: Video unavailable. This video is not available", UNAVAILABLE},
      {"Requested format is not available", QUALITY_GONE},
      {"blocked on copyright grounds", RESTRICTED},
      // Order decides when several phrases appear.
      {"private video, not available", PRIVATE},
      {"copyright claim: video unavailable", RESTRICTED},
      {"private video; not a bot", SIGN_IN},
      // Colour sequences are removed before the tests, including empty ones.
      {"private\x1b[0;31m video", PRIVATE},
      {"\x1b[1mCOPY\x1b[mRIGHT", RESTRICTED},
      // An escape that starts no complete sequence stays and breaks the phrase.
      {"private\x1b[31 video", FALLBACK},
      {"private\x1b video", FALLBACK},
      {"privatevideo", FALLBACK},
      {"private  video", FALLBACK},
      {"", FALLBACK},
      {"ERROR: unable to write data: [Errno 28] No space left on device", "The disk is full. Free some space, then try again."},
      {"cannot start yt-dlp: No such file or directory", FALLBACK},
      // Today's failures, as the engine words them; checked before the rules above.
      {"ERROR: [youtube] AbCdEfGhIjK: Sign in to confirm your age. This video may be inappropriate for some users. "
       "Use --cookies-from-browser or --cookies for the authentication.", ADULTS},
      {"ERROR: [youtube] AbCdEfGhIjK: Video unavailable. This video is age-restricted", ADULTS},
      {"ERROR: [youtube] AbCdEfGhIjK: Join this channel to get access to members-only content like this video, "
       "and other exclusive perks.", MEMBERS},
      {"ERROR: [youtube] AbCdEfGhIjK: The uploader has not made this video available in your country\n"
       "This video is available in Japan.\nYou might want to use a VPN or a proxy server (with --proxy) to workaround.",
       COUNTRY},
      {"ERROR: [youtube] AbCdEfGhIjK: Video unavailable. The uploader has not made this video available in your country",
       COUNTRY},
      {"ERROR: [generic] x: This video is not available from your location due to geo restriction", COUNTRY},
      {"ERROR: [youtube] AbCdEfGhIjK: This content isn't available, try again later. The current session has been "
       "rate-limited by YouTube for up to an hour.", LIMITED},
      {"ERROR: unable to download video data: HTTP Error 429: Too Many Requests", LIMITED},
      {"ERROR: [youtube] AbCdEfGhIjK: Video unavailable. YouTube is requiring a captcha challenge before playback",
       LIMITED},
      {"ERROR: [youtube] AbCdEfGhIjK: Premieres in 8 hours", LIVE},
      {"ERROR: [youtube] AbCdEfGhIjK: This live event will begin in 3 days.", LIVE},
      {"ERROR: [youtube] AbCdEfGhIjK: This video is DRM protected", DRM},
      {"ERROR: [youtube] AbCdEfGhIjK: Requested format is not available. This video is drm-protected", DRM},
      {"yt-dlp: error: no such option: --js-runtimes", OUT_OF_DATE},
      // No network, as Debian's engine and the current one say it.
      {"ERROR: [youtube] dQw4w9WgXcQ: Unable to download API page: <urlopen error [Errno -2] Name or service not known> "
       "(caused by URLError(gaierror(-2, 'Name or service not known')))", OFFLINE},
      {"ERROR: [youtube] dQw4w9WgXcQ: Unable to download API page: HTTPSConnection(host='www.youtube.com', port=443): "
       "Failed to resolve 'www.youtube.com' ([Errno -2] Name or service not known) (caused by TransportError(...))", OFFLINE},
      {"ERROR: [youtube] x: Unable to download webpage: <urlopen error [Errno -3] Temporary failure in name resolution>", OFFLINE},
      {"ERROR: [youtube] x: Unable to download webpage: <urlopen error [Errno 101] Network is unreachable>", OFFLINE},
      {"ERROR: unable to download video data: <urlopen error [Errno 111] Connection refused>", OFFLINE},
      {"ERROR: [download] Got error: ('Connection aborted.', ConnectionResetError(104, 'Connection reset by peer'))", OFFLINE},
      {"ERROR: [youtube] x: Unable to download webpage: The read operation timed out", OFFLINE},
      {"ERROR: [youtube] x: Unable to download API page: [SSL: CERTIFICATE_VERIFY_FAILED] certificate verify failed: "
       "unable to get local issuer certificate", OFFLINE},
      {"ERROR: [youtube] x: Unable to download webpage: Tunnel connection failed: 407 Proxy Authentication Required", OFFLINE},
      // After today's rows: the geo refusal's hint names a proxy, and stays a geo refusal.
      {"ERROR: [youtube] x: The uploader has not made this video available in your country. You might want to use a "
       "VPN or a proxy server (with --proxy) to workaround.", COUNTRY},
      // Rows ahead of the older ones, with the texts the engines print.
      {"ERROR: [youtube] AbCdEfGhIjK: Video unavailable. This video is no longer available due to a copyright claim "
       "by Example Records", RESTRICTED},
      {"ERROR: [youtube] AbCdEfGhIjK: Video unavailable. This video contains content from Example Records, who has "
       "blocked it on copyright grounds", RESTRICTED},
      {"ERROR: [youtube] AbCdEfGhIjK: All player responses are invalid. Your IP is likely being blocked by Youtube",
       BLOCKED},
      {"ERROR: [youtube] AbCdEfGhIjK: Requested format is not available. Use --list-formats for a list of available "
       "formats", QUALITY_GONE},
      // YouTube answered: whatever the engine says around the status, the network is fine.
      {"ERROR: [generic] None: Unable to download webpage: HTTP Error 404: File not found (caused by <HTTPError 404: "
       "'File not found'>); please report this issue on  https://github.com/yt-dlp/yt-dlp/issues?q= ", UNAVAILABLE},
      {"ERROR: [generic] Missing0001: Unable to download webpage: HTTP Error 404: File not found (caused by "
       "<HTTPError 404: File not found>)", UNAVAILABLE},
      {"ERROR: [youtube] AbCdEfGhIjK: Unable to download API page: HTTP Error 410: Gone", UNAVAILABLE},
      {"ERROR: [youtube] AbCdEfGhIjK: unable to download video data: HTTP Error 403: Forbidden", REFUSED},
      {"ERROR: unable to download video data: HTTP Error 401: Unauthorized", REFUSED},
      {"ERROR: [youtube] AbCdEfGhIjK: Unable to download webpage: HTTP Error 500: Internal Server Error", FALLBACK},
      {"ERROR: [youtube] AbCdEfGhIjK: Unable to download API page: HTTP Error 503: Service Unavailable", FALLBACK},
      {"ERROR: [youtube] AbCdEfGhIjK: Unable to download API page: HTTP Error 429: Too Many Requests", LIMITED},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.message);
    EXPECT_EQ(engine_failure(test.message).sentence, test.expected);
  }
}

// The error decides; a warning only says why no format was left, or
// explains an error that names nothing known.
TEST(FriendlyError, ReadsTheErrorBeforeTheWarnings) {
  const struct {
    EngineReport report;
    const char* expected;
    const char* code;
  } cases[] = {
      // Warnings that used to win over the real error.
      {report_of({NO_RUNTIME, PRIVATE_ERROR}), PRIVATE, "unavailable"},
      {report_of({RETRYING, PRIVATE_ERROR}), PRIVATE, "unavailable"},
      {report_of({RETRYING, OLD_RELEASE, "ERROR: [youtube] AbCdEfGhIjK: Video unavailable. This video is not available"}),
       UNAVAILABLE, "unavailable"},
      {report_of({N_CHALLENGE, "ERROR: [youtube] AbCdEfGhIjK: Sign in to confirm you’re not a bot. Use "
                               "--cookies-from-browser or --cookies for the authentication."}),
       SIGN_IN, "sign-in-check"},
      // No format left, and why.
      {report_of({NO_RUNTIME, NO_FORMAT}), CHECK_NOT_SOLVED, "solver"},
      {report_of({N_CHALLENGE, ONLY_IMAGES, NO_FORMAT}), CHECK_NOT_SOLVED, "solver"},
      {report_of({SIGNATURE, NO_FORMAT}), CHECK_NOT_SOLVED, "solver"},
      {report_of({REMOTE_SKIPPED, N_CHALLENGE, NO_FORMAT}), CHECK_NOT_SOLVED, "solver"},
      {report_of({"WARNING: Remote component challenge solver script (deno) was skipped. It may be required to solve "
                  "JS challenges. You can enable the download with  --remote-components ejs:github  (recommended)",
                  NO_FORMAT}),
       CHECK_NOT_SOLVED, "solver"},
      {report_of({DRM_ONLY_IMAGES, NO_FORMAT}), DRM, "restricted"},
      {report_of({ONLY_IMAGES, NO_FORMAT}), QUALITY_GONE, "quality-gone"},
      {report_of({RETRYING, NO_FORMAT}), QUALITY_GONE, "quality-gone"},
      {report_of({NO_FORMAT}), QUALITY_GONE, "quality-gone"},
      // The same warnings beside an error that names nothing known.
      {report_of({NO_RUNTIME, "ERROR: [youtube] AbCdEfGhIjK: Failed to extract any player response"}), OUT_OF_DATE,
       "engine-outdated"},
      {report_of({N_CHALLENGE}), CHECK_NOT_SOLVED, "solver"},  // no error line: the fallback text names nothing
      {report_of({REMOTE_SKIPPED}, "The downloader engine was stopped by signal 9."), CHECK_NOT_SOLVED, "solver"},
      // Other warnings never decide.
      {report_of({RETRYING}), FALLBACK, "no-download"},
      {report_of({RETRYING, "ERROR: [youtube] AbCdEfGhIjK: Failed to extract any player response"}), FALLBACK,
       "no-download"},
      {report_of({"WARNING: [youtube] Skipping player responses from android_vr clients (got player responses for "
                  "video \"aQvGIIdgFDM\" instead of \"AbCdEfGhIjK\")",
                  "ERROR: [youtube] AbCdEfGhIjK: All player responses are invalid. Your IP is likely being blocked by "
                  "Youtube"}),
       BLOCKED, "blocked"},
      {report_of({"WARNING: [youtube] Falling back to generic n function search",
                  "ERROR: [youtube] AbCdEfGhIjK: Unable to download API page: HTTP Error 403: Forbidden"}),
       REFUSED, "refused"},
      // A usage error is an error too.
      {report_of({NO_RUNTIME, "Usage: yt-dlp [OPTIONS] URL [URL...]", "", "yt-dlp: error: no such option: "
                                                                          "--remote-components"}),
       OUT_OF_DATE, "engine-outdated"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.report.combined());
    const Failure failure = engine_failure(test.report);
    EXPECT_EQ(failure.sentence, test.expected);
    EXPECT_EQ(failure_code(failure.kind), test.code);
  }
}

// A write the system refused names the folder only when the refused path
// lies in the folder the engine was told to write to; macOS says where the
// user allows it.
TEST(FriendlyError, ARefusedWriteInTheDownloadFolderSaysHowToAllowIt) {
  const std::string downloads = "/Users/ann/Downloads/Quorvane";
  const std::string in_downloads =
      "ERROR: [Errno 1] Operation not permitted: '/Users/ann/Downloads/Quorvane/Never Gonna [dQw4w9WgXcQ].mp4'";
  const struct {
    std::string error;
    std::string folder;
    HostSystem system;
    const char* expected;
  } cases[] = {
      {in_downloads, downloads, HostSystem::MacOS, ALLOW_DOWNLOADS},
      {in_downloads, downloads, HostSystem::Other, FOLDER},
      {in_downloads, downloads + "/", HostSystem::MacOS, ALLOW_DOWNLOADS},
      {in_downloads, "/users/ann/downloads/quorvane", HostSystem::MacOS, ALLOW_DOWNLOADS},  // macOS ignores case
      // As Debian's engine says it where a folder may not be written.
      {"ERROR: [Errno 13] Permission denied: '/home/ann/Downloads/Quorvane/Clip [AbCdEfGhIjK].mp4'",
       "/home/ann/Downloads/Quorvane", HostSystem::Other, FOLDER},
      // A title with an apostrophe: Python quotes the path with double quotes.
      {"ERROR: [Errno 1] Operation not permitted: \"/Users/ann/Downloads/Quorvane/Don't Stop [AbCdEfGhIjK].mp3\"",
       downloads, HostSystem::MacOS, ALLOW_DOWNLOADS},
      {"ERROR: Unable to create directory: [Errno 1] Operation not permitted: '/Users/ann/Downloads/Quorvane'",
       downloads, HostSystem::MacOS, ALLOW_DOWNLOADS},
      {"ERROR: Unable to rename file: [Errno 1] Operation not permitted: '/Users/ann/Library/Caches/Quorvane/temp/a.mp4'"
       " -> '/Users/ann/Downloads/Quorvane/a.mp4'",
       downloads, HostSystem::MacOS, ALLOW_DOWNLOADS},
      // Elsewhere the same words are no word about the download folder.
      {"ERROR: unable to open for writing: [Errno 1] Operation not permitted: "
       "'/Users/ann/Library/Caches/Quorvane/temp/a.f137.mp4.part'",
       downloads, HostSystem::MacOS, FALLBACK},
      {"ERROR: [Errno 1] Operation not permitted: '/Users/ann/Downloads/Quorvane Old/a.mp4'", downloads,
       HostSystem::MacOS, FALLBACK},
      {"ERROR: [Errno 1] Operation not permitted: '/Users/ann/Downloads/Quorvane2/a.mp4'", downloads, HostSystem::MacOS,
       FALLBACK},
      {"ERROR: [Errno 1] Operation not permitted: '/Users/bob/Users/ann/Downloads/Quorvane/a.mp4'", downloads,
       HostSystem::MacOS, FALLBACK},
      // The refused path is ffmpeg's; the download folder is named on another line.
      {"ERROR: Postprocessing: [Errno 13] Permission denied: '/opt/ffmpeg/ffmpeg'\n"
       "ERROR: Postprocessing: Conversion failed for '/Users/ann/Downloads/Quorvane/a.mp3'",
       downloads, HostSystem::MacOS, FALLBACK},
      {in_downloads, "", HostSystem::MacOS, FALLBACK},  // a look-up writes nothing
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.error + " in " + test.folder);
    EXPECT_EQ(engine_failure(EngineReport{test.error, {}}, {.download_folder = test.folder, .system = test.system})
                  .sentence,
              test.expected);
  }
}

TEST(FriendlyError, TellsUpcomingStreamsAndOldEngineSymptomsApart) {
  EXPECT_TRUE(announces_upcoming_stream("ERROR: [youtube] x: \x1b[0;31mPremieres in\x1b[0m 2 days"));
  EXPECT_FALSE(announces_upcoming_stream("ERROR: [youtube] x: Private video"));
  EXPECT_TRUE(is_old_engine_symptom("ERROR: [youtube] x: Requested format is not available"));
  EXPECT_TRUE(is_old_engine_symptom("ERROR: unable to download video data: HTTP Error 403: Forbidden"));
  EXPECT_FALSE(is_old_engine_symptom("ERROR: HTTP Error 404: Not Found"));
}

TEST(FriendlyError, ReadsTheMessageOfAnyException) {
  EXPECT_EQ(failure_of(EngineError("Private Video")).sentence, PRIVATE);
  // The engine's error and warnings stay apart inside the exception; what() holds both for the log.
  const EngineError failure(report_of({NO_RUNTIME, PRIVATE_ERROR}));
  EXPECT_EQ(failure.what(), std::string(PRIVATE_ERROR) + "\n" + NO_RUNTIME);
  EXPECT_EQ(failure_of(failure).sentence, PRIVATE);
  const EngineError refused_write(
      EngineReport{"ERROR: [Errno 1] Operation not permitted: '/Users/ann/Downloads/Quorvane/a.mp4'", {}});
  EXPECT_EQ(failure_of(refused_write, {.download_folder = "/Users/ann/Downloads/Quorvane", .system = HostSystem::MacOS})
                .sentence,
            ALLOW_DOWNLOADS);
  EXPECT_EQ(failure_of(refused_write).sentence, FALLBACK);
}

}  // namespace
}  // namespace quorvane
