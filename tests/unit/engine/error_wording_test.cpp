/*
 * Checks how raw failure text from the downloader engine becomes one sentence a user can act on,
 * together with a short code and a mark for whether a sign-in may help. The larger tests are
 * tables: a row holds error text, or an EngineReport that report_of builds from separate lines,
 * and sometimes a WordingContext with folders, host system, free space or browser. engine_failure,
 * or failure_of for an exception, turns that input into a Failure, whose parts are compared with
 * the row. Many rows carry several known phrases at once, so the tables fix which reason wins as
 * well as what each phrase means. The tests share constants and helpers but no changing state, so
 * they can run in any order.
 */
#include "engine/error_wording.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/sentences.h"
#include "engine/engine_error_text.h"
#include "support/temp_folder.h"

namespace quorvane {
namespace {

// The sentences are written out here in full, so a change to the product's wording, even to its
// punctuation, fails these tests until the constants agree again. This one is expected for the bot
// check when no browser sign-in is in use; with a browser named, the SignInWording test expects a
// longer sentence that mentions it.
constexpr const char* SIGN_IN =
    "YouTube asked Quorvane to sign in to confirm it is not a bot. Use your browser's sign-in, then try again.";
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
// THIS_PLATFORM picks the text when the test is compiled, so a build expects just the wording for
// its own platform. A HostSystem passed in a WordingContext does not change this constant.
constexpr const char* OUT_OF_DATE =
    THIS_PLATFORM == Platform::MacOS
        ? "Quorvane's downloader engine is out of date. Run start.command to update it."
        : "Quorvane's downloader engine is out of date. Run ./start.command in Quorvane's folder to update it.";
constexpr const char* OFFLINE = "Quorvane could not reach YouTube. Check the internet connection, then try again.";
// Expected when no rule recognises the text. Many rows use it for near misses, such as a phrase
// with two spaces or a path just outside a folder, to show that a rule does not reach too far.
constexpr const char* FALLBACK =
    "YouTube did not provide a downloadable file for that selection. Try another quality or link.";
constexpr const char* BLOCKED =
    "YouTube is refusing requests from this network for now. Try again later, or from another network.";
constexpr const char* CHECK_NOT_SOLVED =
    "Quorvane's downloader engine could not solve YouTube's check for this video. Update the engine, then try again.";
// Expected for "Requested format is not available" when the warnings beside it give no better
// reason. The same error yields CHECK_NOT_SOLVED, WITHHELD or DRM when a warning explains why no
// format was left.
constexpr const char* QUALITY_GONE =
    "YouTube no longer offers that quality for this video. Look it up again, then choose another quality.";
constexpr const char* REFUSED = "YouTube refused the download. Try again in a moment.";
// The text follows the platform of the build, while rows choose HostSystem::MacOS or
// HostSystem::Other in the context. Both work together because the context decides whether
// ALLOW_DOWNLOADS takes the place of this sentence, not which of its two forms is used.
constexpr const char* FOLDER =
    THIS_PLATFORM == Platform::MacOS
        ? "Quorvane may not write to its folders. Check the permissions of Downloads / Quorvane, then try again."
        : "Quorvane may not write to its folders. Check the permissions of the Quorvane folder in your download folder, "
          "then try again.";
// Expected for a refused write in the partial folder whichever HostSystem the row gives. The
// advice about the privacy setting belongs to the download folder alone, so a macOS row for this
// folder still gets this sentence.
constexpr const char* TEMP_FOLDER =
    THIS_PLATFORM == Platform::MacOS
        ? "Quorvane may not write to its folder for partial downloads, Library / Caches / Quorvane / temp. Check its "
          "permissions, then try again."
        : "Quorvane may not write to its folder for partial downloads, ~/.cache/quorvane/temp. Check its "
          "permissions, then try again.";
constexpr const char* SUPPORT_FOLDER =
    THIS_PLATFORM == Platform::MacOS
        ? "Quorvane may not write to its own folder, Library / Application Support / Quorvane. Check its permissions, "
          "then try again."
        : "Quorvane may not write to its own folder, ~/.local/share/quorvane. Check its permissions, then try again.";
// Expected for "unable to write data" with an input/output error and no path. When the error does
// name a path inside a known folder, the expected sentence names that folder instead.
constexpr const char* DISK_WRITE = "Quorvane could not write to the disk. Try again.";
constexpr const char* DISK_FULL = "The disk is full. Free some space, then try again.";
constexpr const char* WITHHELD =
    "YouTube held back this video's formats from Quorvane's downloader engine. Update the engine, or sign in through "
    "your browser, then try again.";
// Expected when three things meet: a macOS context, a refused path inside the download folder, and
// "Operation not permitted". A read-only file system at the same place on macOS expects FOLDER,
// because granting access would not make the disk writable.
constexpr const char* ALLOW_DOWNLOADS =
    "Quorvane may not write to Downloads / Quorvane. Allow it in System Settings › Privacy & Security › Files and "
    "Folders, then try again.";

// The engines' own warnings, as they print them.
constexpr const char* NO_RUNTIME =
    "WARNING: [youtube] No supported JavaScript runtime could be found. Only deno is enabled by default; to use another "
    "runtime add  --js-runtimes RUNTIME[:PATH]  to your command/config. YouTube extraction without a JS runtime has "
    "been deprecated, and some formats may be missing. See  https://github.com/yt-dlp/yt-dlp/wiki/EJS  for details on "
    "installing one";
// Enough by itself for CHECK_NOT_SOLVED when the report has no error line, and also beside
// NO_FORMAT. Beside a bot check or another error that names its reason, it must not decide.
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
// Adds no reason to NO_FORMAT, so the pair stays QUALITY_GONE. The next constant differs from it
// mainly by the words about DRM, and that is what moves the result to DRM.
constexpr const char* ONLY_IMAGES =
    "WARNING: [youtube] AbCdEfGhIjK: Only images are available for download. Use --list-formats to see them";
constexpr const char* DRM_ONLY_IMAGES =
    "WARNING: [youtube] AbCdEfGhIjK: This video is DRM protected and only images are available for download. Use "
    "--list-formats to see them";
// What the current engine warns when YouTube holds formats back.
constexpr const char* SABR_ONLY =
    "WARNING: [youtube] AbCdEfGhIjK: Some tv client https formats have been skipped as they are missing a URL. YouTube "
    "may have enabled the SABR-only streaming experiment for the current session. See  "
    "https://github.com/yt-dlp/yt-dlp/issues/12482  for more details";
// This warning mentions HTTP Error 403, which in an error line means REFUSED. Alone it must give
// FALLBACK, and with NO_FORMAT it must give WITHHELD, so a status quoted inside a warning is never
// taken for the failure itself.
constexpr const char* NO_PO_TOKEN =
    "WARNING: [youtube] AbCdEfGhIjK: ios client https formats require a GVS PO Token which was not provided. They will "
    "be skipped as they may yield HTTP Error 403. You can manually pass a GVS PO Token for this client with "
    "--extractor-args \"youtube:po_token=ios.gvs+XXX\". For more information, refer to  "
    "https://github.com/yt-dlp/yt-dlp/wiki/PO-Token-Guide";
constexpr const char* NO_VISITOR_DATA =
    "WARNING: [youtube] Unable to fetch GVS PO Token for web client: Missing required Visitor Data. You may need to "
    "pass Visitor Data with --extractor-args \"youtube:visitor_data=XXX\"";
// The words "The read operation timed out" mean OFFLINE in an error line, but here the engine is
// only about to try again. Rows with this warning show that it does not turn a private video, or a
// report with no error, into a network failure.
constexpr const char* RETRYING = "WARNING: [youtube] The read operation timed out. Retrying (1/2)...";
constexpr const char* OLD_RELEASE =
    "WARNING: Your yt-dlp version (2026.08.19) is older than 90 days!";
// The error says that no format fits but not why, which is why the warnings are consulted for it.
// It is the main partner of the warning constants in the tables below.
constexpr const char* NO_FORMAT =
    "ERROR: [youtube] AbCdEfGhIjK: Requested format is not available. Use --list-formats for a list of available "
    "formats";
// Contains "Sign in" and the cookie options, as the bot check does, yet must be read as a private
// video. Matching on the words "sign in" alone would confuse the two.
constexpr const char* PRIVATE_ERROR =
    "ERROR: [youtube] AbCdEfGhIjK: Private video. Sign in if you've been granted access to this video. Use "
    "--cookies-from-browser or --cookies for the authentication. See  "
    "https://github.com/yt-dlp/yt-dlp/wiki/FAQ#how-do-i-pass-cookies-to-yt-dlp  for how to manually pass cookies";

// The engine's standard error, line by line, as a run collects it.
EngineReport report_of(std::initializer_list<const char*> lines, const std::string& fallback = "failed with status 1.") {
  // A new collector for each call keeps the lines of one row from leaking into the next.
  EngineErrorText text;
  // Lines go in one at a time, without line breaks and in the order given. The collector sorts
  // errors from warnings, so a row can put its warnings first, as the engine does, and still be
  // decided by its error.
  for (const char* line : lines) text.take_line(line);
  // The fallback stands in as the error when no line is one. Its default text must match no rule,
  // or rows made up of warnings alone would be decided by the fallback rather than by what they
  // test.
  return text.report(fallback);
}

TEST(FriendlyError, ChoosesTheFirstMatchingSentence) {
  const struct {
    std::string message;
    // The HTTP rows show that "Unable to download webpage" does not by itself mean offline. With a
    // status, YouTube did answer: 404 and 410 expect UNAVAILABLE, 401 and 403 REFUSED, 429
    // LIMITED, while 500 and 503 fall back. The same opening followed by a failed name lookup, a
    // timeout, a certificate or a proxy error expects OFFLINE. The status must therefore be
    // weighed before the network rules.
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
    // The rows share one assertion, so a failure would report the same line for each of them. The
    // trace adds the message, which is how the failing row is found.
    SCOPED_TRACE(test.message);
    EXPECT_EQ(engine_failure(test.message).sentence, test.expected);
  }
}

// The error decides; a warning only says why no format was left, or
// explains an error that names nothing known.
TEST(FriendlyError, ReadsTheErrorBeforeTheWarnings) {
  // Rows come in groups that differ in one line, so that the cause of a change in result is plain.
  // NO_RUNTIME with NO_FORMAT gives CHECK_NOT_SOLVED, with an unexplained player response error
  // OUT_OF_DATE, and with PRIVATE_ERROR just PRIVATE: the same warning counts for more or less
  // depending on the error beside it.
  const struct {
    // The bot check appears here with a typographic apostrophe and in the first table with a
    // straight one. Both must match, so a rule for it cannot depend on the word "you're".
    EngineReport report;
    const char* expected;
    // Sentence and code are checked apart because they do not map one to one. PRIVATE and
    // UNAVAILABLE share "unavailable", so a mix-up between those two shows in the sentence alone,
    // while a wrong kind behind a right sentence shows only here.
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
    // combined() joins error and warnings, so the trace shows the whole input of the row and not
    // just its error.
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
  // The refused path sits in quotes after the reason, and the file name has spaces and brackets of
  // its own. Finding the path by splitting at spaces would cut it short.
  const std::string in_downloads =
      "ERROR: [Errno 1] Operation not permitted: '/Users/ann/Downloads/Quorvane/Never Gonna [dQw4w9WgXcQ].mp4'";
  // The near misses fix what "inside the folder" means. A folder called "Quorvane2" or "Quorvane
  // Old" begins with the same characters but is a sibling, so after the folder's name a slash or
  // the end of the path must follow. A path that holds the folder's path further in does not count
  // either. In the ffmpeg row the refusal and the folder stand on different lines and must not be
  // combined.
  const struct {
    std::string error;
    // Given as the caller may write it: a trailing slash makes no difference, and on macOS neither
    // does the case of the letters. Empty means that no download folder is known, so no path can
    // lie inside it and the result is FALLBACK.
    std::string folder;
    // Passed in by the row rather than taken from the build, so the macOS advice is tested on
    // other platforms too.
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
    // The text is placed straight into the report as its error, with no warnings and without going
    // through report_of, so a row with two lines keeps both in the error. Only the folder and the
    // system are set in the context; the partial, support and working folders stay at their
    // defaults, which is why a refused path under the caches folder falls back here.
    EXPECT_EQ(engine_failure(EngineReport{test.error, {}}, {.download_folder = test.folder, .system = test.system})
                  .sentence,
              test.expected);
  }
}

// The formats YouTube held back from the engine: neither another link nor
// another quality would bring them, in a look-up or a download.
TEST(FriendlyError, FormatsHeldBackAreNeitherTheLinksNorTheQualitysFault) {
  // The last row guards against a loose match: the name "Sabrina" starts with the same four
  // letters as SABR once case is ignored, and must leave NO_FORMAT at QUALITY_GONE. The two rows
  // before it show that these warnings need an error about missing formats: beside PRIVATE_ERROR
  // they are ignored, and alone they give FALLBACK.
  const struct {
    EngineReport report;
    const char* expected;
  } cases[] = {
      {report_of({SABR_ONLY, NO_FORMAT}), WITHHELD},
      {report_of({NO_PO_TOKEN, NO_FORMAT}), WITHHELD},
      {report_of({NO_VISITOR_DATA, RETRYING, NO_FORMAT}), WITHHELD},
      {report_of({SABR_ONLY, "ERROR: [youtube] AbCdEfGhIjK: Only images are available for download. Use "
                             "--list-formats to see them"}),
       WITHHELD},
      // A check not solved explains it first; copy protection is its own reason.
      {report_of({SABR_ONLY, N_CHALLENGE, NO_FORMAT}), CHECK_NOT_SOLVED},
      {report_of({NO_PO_TOKEN, DRM_ONLY_IMAGES, NO_FORMAT}), DRM},
      // The warnings only say why no format was left.
      {report_of({SABR_ONLY, PRIVATE_ERROR}), PRIVATE},
      {report_of({NO_PO_TOKEN}), FALLBACK},
      {report_of({"WARNING: [youtube] AbCdEfGhIjK: Sabrina's video", NO_FORMAT}), QUALITY_GONE},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.report.combined());
    const Failure failure = engine_failure(test.report);
    EXPECT_EQ(failure.sentence, test.expected);
    // This compares two pointers, not two texts. It works because the rows copy the pointer held
    // by WITHHELD, so both sides have the same address. A row that spelled the sentence out again
    // would pass the check above but could skip this one.
    if (test.expected == WITHHELD) {
      EXPECT_EQ(failure_code(failure.kind), "formats-withheld");
    }
  }
}

// The folders of a user "ann", as the download worker knows them; the
// engine runs in her home, and is given the others relative to it.
WordingContext anns_folders(HostSystem system = HostSystem::Other) {
  // The fields are named in the order the struct declares them, as C++20 requires, so a new field
  // has to go in its proper place. The folders keep one layout whatever system is passed, which
  // lets rows differ in the system alone. Free space is reported as 2 to the power 40, the same
  // figure as PLENTY in the full-disk test, so a full disk cannot explain any row that uses this
  // context.
  return {.download_folder = "/home/ann/Downloads/Quorvane",
          .partial_folder = "/home/ann/Library/Caches/Quorvane/temp",
          .support_folder = "/home/ann/Library/Application Support/Quorvane",
          .working_folder = "/home/ann",
          .system = system,
          .free_space = [](const std::filesystem::path&) { return std::optional(FreeSpace{1, 1ULL << 40}); }};
}

// A write the system refused, or a disk that failed, in one of Quorvane's
// folders is that folder's failure, however the engine or ffmpeg names the
// path; a path elsewhere is no word about them.
TEST(FriendlyError, AFailedWriteInOneOfQuorvanesFoldersNamesIt) {
  // Traced from the working folder: into Downloads/Quorvane, two steps up to the home folder
  // again, then down to Library/Caches/Quorvane/temp. The path passes through the download folder
  // but ends in the partial one, so the steps up must be resolved before folders are compared, or
  // the wrong folder would be named.
  const std::string partial_as_given = "./Downloads/Quorvane/./../../Library/Caches/Quorvane/temp";
  // Unlike the fixed folder sentences, this one carries the folder's full path as the context
  // gives it. It must therefore change together with the paths in anns_folders.
  const std::string temp_disk_failed =
      "Quorvane could not write to /home/ann/Library/Caches/Quorvane/temp: its disk reported an error. Check that the "
      "disk is connected, then try again.";
  const std::string download_disk_failed =
      "Quorvane could not write to /home/ann/Downloads/Quorvane: its disk reported an error. Check that the disk is "
      "connected, then try again.";
  // Clears one field of the usual context, so its row differs from the rows around it just by the
  // missing starting point. The relative path can then be matched to no folder, and FALLBACK is
  // expected rather than a guess.
  const auto without_working_folder = [] {
    WordingContext context = anns_folders();
    context.working_folder.clear();
    return context;
  };
  const struct {
    // Rows near the end show what must not be matched.
    // "./Library/Caches/Quorvane/temp/../../../../x" starts in the partial folder, but four steps
    // up lead to the home folder and then to x, outside all three folders. "temp2" is a sibling of
    // "temp". The last row's path lacks its closing quote, so its end is unknown and it is not
    // used even though its beginning fits.
    std::string error;
    // Held per row because the system and the working folder vary. The "unable to write data" text
    // is tried with full folders and with an empty context and expects DISK_WRITE both times, so
    // that rule needs no knowledge of folders.
    WordingContext context;
    // A std::string, since some expected sentences are the constants from the top and others are
    // the longer ones built in this test.
    std::string expected;
  } cases[] = {
      // As the current engine said them, from the link and from a record.
      {"ERROR: [Errno 13] Permission denied: '/home/ann/Downloads/Quorvane/DashVideo01 [DashVideo01].mp4'",
       anns_folders(), FOLDER},
      {"PermissionError: [Errno 13] Permission denied: '/home/ann/Downloads/Quorvane/DashVideo01 [DashVideo01].mp4'",
       anns_folders(), FOLDER},
      {"ERROR: Unable to download video: [Errno 13] Permission denied: '" + partial_as_given +
           "/DashVideo01 [DashVideo01].f1.mp4.ytdl'",
       anns_folders(), TEMP_FOLDER},
      {"ERROR: Unable to download video: [Errno 13] Permission denied: '" + partial_as_given +
           "/DashVideo01 [DashVideo01].f1.mp4.ytdl'",
       anns_folders(HostSystem::MacOS), TEMP_FOLDER},
      // A relative path cannot be placed without the folder it starts from.
      {"ERROR: Unable to download video: [Errno 13] Permission denied: '" + partial_as_given + "/a.ytdl'",
       without_working_folder(), FALLBACK},
      {"ERROR: unable to open for writing: [Errno 1] Operation not permitted: "
       "'/home/ann/Library/Caches/Quorvane/temp/a.f137.mp4.part'",
       anns_folders(HostSystem::MacOS), TEMP_FOLDER},
      {"ERROR: Unable to download video: [Errno 13] Permission denied: \"" + partial_as_given + "/Don't [x].part\"",
       anns_folders(), TEMP_FOLDER},
      // ffmpeg names its file before the reason.
      {"ERROR: Postprocessing: file:" + partial_as_given + "/a.temp.mp4: Permission denied", anns_folders(),
       TEMP_FOLDER},
      {"ERROR: Postprocessing: file:/home/ann/Downloads/Quorvane/a: b.mp3: Permission denied", anns_folders(), FOLDER},
      {"ERROR: [Errno 13] Permission denied: '/home/ann/Library/Application Support/Quorvane/runtime/x'",
       anns_folders(), SUPPORT_FOLDER},
      // A rename names both ends: the folder it goes to is blamed first.
      {"ERROR: Unable to rename file: [Errno 13] Permission denied: '/home/ann/Library/Caches/Quorvane/temp/a.mp4' -> "
       "'/home/ann/Downloads/Quorvane/a.mp4'",
       anns_folders(), FOLDER},
      // A read-only disk: no privacy setting would help.
      {"ERROR: unable to open for writing: [Errno 30] Read-only file system: '/home/ann/Downloads/Quorvane/a.part'",
       anns_folders(HostSystem::MacOS), FOLDER},
      {"ERROR: [Errno 30] Read-only file system: '" + partial_as_given + "/a.part'", anns_folders(), TEMP_FOLDER},
      // A disk that failed is named with its folder.
      {"ERROR: unable to open for writing: [Errno 5] Input/output error: '" + partial_as_given + "/a.part'",
       anns_folders(), temp_disk_failed},
      {"OSError: [Errno 5] Input/output error: '/home/ann/Downloads/Quorvane/a.mp4'", anns_folders(),
       download_disk_failed},
      {"ERROR: Postprocessing: file:/home/ann/Downloads/Quorvane/a.mp4: I/O error", anns_folders(),
       download_disk_failed},
      {"ERROR: unable to write data: [Errno 5] Input/output error", anns_folders(), DISK_WRITE},
      {"ERROR: unable to write data: [Errno 5] Input/output error", WordingContext{}, DISK_WRITE},
      // ffmpeg's own input/output error may be a network's.
      {"ERROR: Postprocessing: av_interleaved_write_frame(): Input/output error", anns_folders(), FALLBACK},
      // Elsewhere.
      {"ERROR: Postprocessing: [Errno 13] Permission denied: '/opt/ffmpeg/ffmpeg'", anns_folders(), FALLBACK},
      {"ERROR: [Errno 13] Permission denied: '/home/ann/Library/Caches/Quorvane/temp2/a'", anns_folders(), FALLBACK},
      {"ERROR: [Errno 13] Permission denied: './Library/Caches/Quorvane/temp/../../../../x'", anns_folders(),
       FALLBACK},
      {"ERROR: [Errno 5] Input/output error: '/media/stick/a'", anns_folders(), FALLBACK},
      {"ERROR: [Errno 13] Permission denied: '/home/ann/Library/Caches/Quorvane/temp/a", anns_folders(), FALLBACK},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.error);
    EXPECT_EQ(engine_failure(EngineReport{test.error, {}}, test.context).sentence, test.expected);
  }
}

// The engine makes paths absolute from its physical working folder: a
// folder reached through a link is the same folder.
TEST(FriendlyError, AFolderReachedThroughALinkIsTheSameFolder) {
  // A link cannot be recognised from the text of a path, so this test needs real folders on disk,
  // which it makes inside a temporary one.
  const TempFolder temp;
  std::filesystem::create_directories(temp.path() / "disk" / "Quorvane");
  std::filesystem::create_directory_symlink(temp.path() / "disk", temp.path() / "Downloads");
  // canonical fails for a path that does not exist, so the folders must be created first. It also
  // resolves links above the temporary folder, as on macOS, where the system's temporary path is
  // itself reached through a link; without it the expected path could differ from the physical
  // one.
  const std::string physical = std::filesystem::canonical(temp.path() / "disk" / "Quorvane").string();
  // The context knows the folder by way of the link, as Downloads/Quorvane, while the errors below
  // name it by its physical path under "disk". The two share no common text after the temporary
  // folder except the last name.
  const WordingContext context{.download_folder = (temp.path() / "Downloads" / "Quorvane").string(),
                               .system = HostSystem::Other};
  EXPECT_EQ(engine_failure(EngineReport{"ERROR: [Errno 13] Permission denied: '" + physical + "/a.mp4'", {}}, context)
                .sentence,
            FOLDER);
  // Adding an x to the folder's name makes it a sibling, so the match must fail. Resolving links
  // must not weaken the rule that a folder's name has to end where the folder ends.
  EXPECT_EQ(engine_failure(EngineReport{"ERROR: [Errno 13] Permission denied: '" + physical + "x/a.mp4'", {}}, context)
                .sentence,
            FALLBACK);
}

// ffmpeg says only "Conversion failed!" of a full disk: a merge or
// conversion that failed for no reason it named is the disk's when the
// download or partial folder has next to nothing free.
TEST(FriendlyError, AFailedMergeOnAFullDiskSaysTheDiskIsFull) {
  // Stands for a folder that a row does not list, and lies far above the sizes the rows use for a
  // full disk.
  constexpr std::uint64_t PLENTY = 1ULL << 40;
  const std::string download = "/home/ann/Downloads/Quorvane", partial = "/home/ann/Library/Caches/Quorvane/temp";
  const std::string conversion_failed = "ERROR: Postprocessing: Conversion failed!";
  // The limit is exclusive: FULL_DISK_MARGIN - 1 free counts as full, and exactly FULL_DISK_MARGIN
  // does not. One full folder is enough, whether it is the partial or the download folder. When
  // the free space of both is unknown the disk is not blamed, so a failed query gives FALLBACK
  // rather than a false claim.
  const struct {
    std::string error;
    std::map<std::string, std::optional<std::uint64_t>> free;  // by folder; absent: plenty
    const char* expected;
    // Tells whether the free space should be looked up at all. It is false where the text already
    // settles the matter: "No space left on device" gives DISK_FULL though the row reports plenty,
    // and a private video stays PRIVATE though the partial folder has nothing free.
    bool asks;
  } cases[] = {
      {conversion_failed, {{partial, 0}}, DISK_FULL, true},
      {conversion_failed, {{download, 1024 * 1024}}, DISK_FULL, true},
      {conversion_failed, {{partial, FULL_DISK_MARGIN - 1}}, DISK_FULL, true},
      {conversion_failed, {{partial, FULL_DISK_MARGIN}}, FALLBACK, true},
      {conversion_failed, {}, FALLBACK, true},
      {conversion_failed, {{partial, std::nullopt}, {download, std::nullopt}}, FALLBACK, true},
      // A merge cut short, as the current engine reported it once its streams were removed.
      {"ERROR: Postprocessing: file:/home/ann/Library/Caches/Quorvane/temp/DashVideo01 [DashVideo01].mp4: Invalid data "
       "found when processing input",
       {{partial, 364544}}, DISK_FULL, true},
      {"ERROR: Postprocessing: Error writing trailer of /x/a.mp4: Invalid argument", {{download, 0}}, DISK_FULL, true},
      // The text says so itself, or names another failure: nothing to ask.
      {"ERROR: Postprocessing: Error writing trailer of a.mp4: No space left on device", {}, DISK_FULL, false},
      {"ERROR: [youtube] AbCdEfGhIjK: Private video. Sign in", {{partial, 0}}, PRIVATE, false},
      {"ERROR: unable to download video data: HTTP Error 500: Internal Server Error", {{partial, 0}}, FALLBACK, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.error);
    // Records the folders that the code under test asks about. It is new for each row, so the
    // checks below see the questions of that row alone.
    std::vector<std::string> asked;
    WordingContext context{.download_folder = download,
                           .partial_folder = partial,
                           .support_folder = "/home/ann/Library/Application Support/Quorvane",
                           .system = HostSystem::Other};
    // Captures the row and the list by reference. That holds because the context is used and
    // dropped within the same pass of the loop; keeping the callback for longer would leave it
    // pointing at dead objects.
    context.free_space = [&](const std::filesystem::path& folder) -> std::optional<FreeSpace> {
      asked.push_back(folder);
      const auto known = test.free.find(folder);
      // Three cases are kept apart: a folder missing from the map has plenty, a listed number is
      // used as it is, and a listed empty value means that the space could not be read. Treating
      // the first and the last alike would lose the row for an unknown size.
      const std::optional<std::uint64_t> free = known == test.free.end() ? PLENTY : known->second;
      if (!free) return std::nullopt;
      return FreeSpace{1, *free};
    };
    EXPECT_EQ(engine_failure(EngineReport{test.error, {}}, context).sentence, test.expected);
    if (test.asks) {
      // Only the folders media is written to; the first full one decides.
      EXPECT_FALSE(asked.empty());
      // The support folder is in the context too, but no media is written there, so asking about
      // it is an error. The path is added to the message because the loop would otherwise not show
      // which folder was wrong.
      for (const std::string& folder : asked) EXPECT_TRUE(folder == download || folder == partial) << folder;
    } else {
      // Checks the absence of the question itself, which the sentence cannot show: a needless
      // lookup could leave the right sentence in place and go unnoticed.
      EXPECT_TRUE(asked.empty());
    }
  }
  // A look-up knows no folder, and asks nothing.
  EXPECT_EQ(engine_failure(EngineReport{conversion_failed, {}}).sentence, FALLBACK);
}

// These two functions answer yes or no from the raw message, apart from the sentence chosen for
// it. A format that is not available and a 403 both count as signs of an old engine, although
// engine_failure words them as QUALITY_GONE and REFUSED; a 404 does not count.
TEST(FriendlyError, TellsUpcomingStreamsAndOldEngineSymptomsApart) {
  // The colour sequences stand directly around the phrase, so this also checks that the function
  // copes with coloured output.
  EXPECT_TRUE(announces_upcoming_stream("ERROR: [youtube] x: \x1b[0;31mPremieres in\x1b[0m 2 days"));
  EXPECT_FALSE(announces_upcoming_stream("ERROR: [youtube] x: Private video"));
  EXPECT_TRUE(is_old_engine_symptom("ERROR: [youtube] x: Requested format is not available"));
  EXPECT_TRUE(is_old_engine_symptom("ERROR: unable to download video data: HTTP Error 403: Forbidden"));
  EXPECT_FALSE(is_old_engine_symptom("ERROR: HTTP Error 404: Not Found"));
}

TEST(FriendlyError, ReadsTheMessageOfAnyException) {
  // An exception can be made from bare text as well as from a report. The text has no "ERROR:" in
  // front and a capital V, and must still be recognised.
  EXPECT_EQ(failure_of(EngineError("Private Video")).sentence, PRIVATE);
  // The engine's error and warnings stay apart inside the exception; what() holds both for the log.
  const EngineError failure(report_of({NO_RUNTIME, PRIVATE_ERROR}));
  // The warning was collected first, but what() puts the error first, then a line break, then the
  // warning. The std::string makes the comparison one of text and not of addresses.
  EXPECT_EQ(failure.what(), std::string(PRIVATE_ERROR) + "\n" + NO_RUNTIME);
  EXPECT_EQ(failure_of(failure).sentence, PRIVATE);
  const EngineError refused_write(
      EngineReport{"ERROR: [Errno 1] Operation not permitted: '/Users/ann/Downloads/Quorvane/a.mp4'", {}});
  // The folder and the system are given when the exception is read, not when it is made. The same
  // exception therefore gets the helpful sentence here and FALLBACK below, where no context is
  // passed.
  EXPECT_EQ(failure_of(refused_write, {.download_folder = "/Users/ann/Downloads/Quorvane", .system = HostSystem::MacOS})
                .sentence,
            ALLOW_DOWNLOADS);
  EXPECT_EQ(failure_of(refused_write).sentence, FALLBACK);
}

// The engine's sign-in walls, as the current engine words them.
constexpr const char* BOT_ERROR =
    "ERROR: [youtube] AbCdEfGhIjK: Sign in to confirm you’re not a bot. Use --cookies-from-browser or --cookies for "
    "the authentication. See  https://github.com/yt-dlp/yt-dlp/wiki/FAQ#how-do-i-pass-cookies-to-yt-dlp  for how to "
    "manually pass cookies. Also see  https://github.com/yt-dlp/yt-dlp/wiki/Extractors#exporting-youtube-cookies  for "
    "tips on effectively exporting YouTube cookies";
// Begins with "Sign in to confirm" just as BOT_ERROR does, so the two can be told apart only by
// what follows. They expect different sentences and different codes.
constexpr const char* AGE_ERROR =
    "ERROR: [youtube] AbCdEfGhIjK: Sign in to confirm your age. This video may be inappropriate for some users. Use "
    "--cookies-from-browser or --cookies for the authentication.";
constexpr const char* MEMBERS_ERROR =
    "ERROR: [youtube] AbCdEfGhIjK: Join this channel to get access to members-only content like this video, and other "
    "exclusive perks.";

// The failures a sign-in may get past say so, and with a sign-in in use say
// that this browser's was not enough; no other failure does either.
TEST(SignInWording, TheFailuresASignInMayGetPastSaySoAndNameTheBrowserInUse) {
  // Most failures appear with a browser set, because that is where a mistake would show: a failure
  // that a sign-in cannot solve must keep its plain sentence and not mention the browser.
  const struct {
    EngineReport report;
    // Empty means that no browser sign-in was in use, which selects the short sentence. A name
    // such as "Firefox" is placed into the longer one.
    std::string browser;
    std::string expected;
    std::string_view code;
    bool sign_in_may_help;
  } cases[] = {
      {report_of({BOT_ERROR}), "", SIGN_IN, "sign-in-check", true},
      {report_of({"WARNING: [youtube] Falling back to generic n function search", BOT_ERROR}), "", SIGN_IN,
       "sign-in-check", true},
      {report_of({BOT_ERROR}), "Firefox",
       "YouTube still asked to confirm this is not a bot, though Quorvane used Firefox's sign-in. Sign in to YouTube in "
       "Firefox, or use another browser's sign-in, then try again.",
       "sign-in-check", true},
      {report_of({AGE_ERROR}), "", ADULTS, "restricted", true},
      {report_of({"ERROR: [youtube] AbCdEfGhIjK: Video unavailable. This video is age-restricted"}), "", ADULTS,
       "restricted", true},
      {report_of({AGE_ERROR}), "Chrome",
       "YouTube shows that video only to signed-in adults, and Chrome's sign-in was not enough. Sign in to YouTube in "
       "Chrome with an adult's account, or use another browser's sign-in, then try again.",
       "restricted", true},
      {report_of({MEMBERS_ERROR}), "", MEMBERS, "restricted", true},
      {report_of({MEMBERS_ERROR}), "Brave",
       "That video is only for the channel's members, and Brave's sign-in was not enough. Sign in to YouTube in Brave "
       "with a member's account, or use another browser's sign-in, then try again.",
       "restricted", true},
      {report_of({PRIVATE_ERROR}), "", PRIVATE, "unavailable", true},
      {report_of({NO_RUNTIME, PRIVATE_ERROR}), "Safari",
       "That video is private, and Safari's sign-in was not enough. Sign in to YouTube in Safari with an account its "
       "owner shared it with, or use another browser's sign-in, then try again.",
       "unavailable", true},
      // The same kinds for other reasons, and other failures: a sign-in is no help, and none is named.
      {report_of({"ERROR: [youtube] AbCdEfGhIjK: The uploader has not made this video available in your country"}),
       "Firefox", COUNTRY, "restricted", false},
      {report_of({"ERROR: [youtube] AbCdEfGhIjK: This video is DRM protected"}), "Firefox", DRM, "restricted", false},
      {report_of({"ERROR: [youtube] AbCdEfGhIjK: Video unavailable. This video contains content from Example "
                  "Records, who has blocked it on copyright grounds"}),
       "Firefox", RESTRICTED, "restricted", false},
      {report_of({"ERROR: [youtube] AbCdEfGhIjK: Video unavailable. This video is not available"}), "Firefox",
       UNAVAILABLE, "unavailable", false},
      {report_of({"ERROR: [youtube] AbCdEfGhIjK: This content isn't available, try again later. Your account has been "
                  "rate-limited by YouTube for up to an hour."}),
       "Firefox", LIMITED, "rate-limited", false},
      {report_of({SABR_ONLY, NO_FORMAT}), "Firefox", WITHHELD, "formats-withheld", false},
      {report_of({NO_FORMAT}), "", QUALITY_GONE, "quality-gone", false},
      {report_of({"ERROR: [youtube] x: Unable to download webpage: <urlopen error [Errno 101] Network is unreachable>"}),
       "Firefox", OFFLINE, "network", false},
      {report_of({RETRYING}), "Firefox", FALLBACK, "no-download", false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.report.combined() + " with " + test.browser);
    const Failure failure = engine_failure(test.report, {.sign_in_browser = test.browser});
    EXPECT_EQ(failure.sentence, test.expected);
    EXPECT_EQ(failure_code(failure.kind), test.code);
    EXPECT_EQ(failure.sign_in_may_help, test.sign_in_may_help);
    // What the exception of a failed run reads the same way; a thrown failure keeps its mark.
    const Failure thrown = failure_of(EngineError(test.report), {.sign_in_browser = test.browser});
    // Repeats the reading by way of an exception, which shows that wrapping the report loses
    // neither its error nor its warnings.
    EXPECT_EQ(thrown.sentence, failure.sentence);
    // Here the finished Failure, not the engine's report, is put in an exception and read back,
    // this time without a browser. The mark must come from the stored Failure, as no engine text
    // is passed along to work it out again.
    EXPECT_EQ(failure_of(FailureError(thrown)).sign_in_may_help, test.sign_in_may_help);
  }
  // Nothing but an engine's failure is one a sign-in may help with.
  EXPECT_FALSE(failure_of(FailureError(sentences::ENGINE_OUT_OF_DATE)).sign_in_may_help);
  // The text holds the very phrase of the bot check, yet the mark must be false: what counts is
  // that the exception is not an engine error, not what its message says.
  EXPECT_FALSE(failure_of(std::runtime_error("not a bot")).sign_in_may_help);
}

// The engine's own texts when it cannot read the browser's cookies
// (yt_dlp/cookies.py), each worded for what the user can do, with its own code.
TEST(SignInWording, CookiesTheEngineCouldNotReadAreWordedByWhy) {
  const std::string not_found =
      "Quorvane's downloader engine could not find Firefox's cookies in the chosen profile. Open that profile in "
      "Firefox and sign in to YouTube there, or choose another profile or browser.";
  const std::string chromium_not_found =
      "Quorvane's downloader engine could not find Chromium's cookies in the chosen profile. Open that profile in "
      "Chromium and sign in to YouTube there, or choose another profile or browser.";
  // This sentence and the next answer the same trouble on different systems. The warning that no
  // key was found expects the keyring text for Chromium on Linux and the safe storage text for
  // Chrome on macOS, since what the user can do differs.
  const std::string keyring =
      "Quorvane's downloader engine could not open the keyring that holds the key to Chromium's cookies. Use Firefox's "
      "sign-in instead: Firefox keeps its cookies without a keyring.";
  const std::string keychain =
      "macOS did not let Quorvane's downloader engine use Chrome's safe storage, which holds the key to its cookies. "
      "Try again, enter your password when macOS asks, and choose Always Allow.";
  const std::string unreadable =
      "Quorvane's downloader engine could not read Firefox's cookies. Try again, or use another browser's sign-in.";
  const std::string chromium_unreadable =
      "Quorvane's downloader engine could not read Chromium's cookies. Try again, or use another browser's sign-in.";
  // Expected for Safari in two cases: a refusal that names the cookie file, and an error that the
  // store could not be found. For other browsers "could not find" means the wrong profile, but for
  // Safari it may mean that the store is hidden from the app.
  const std::string disk_access =
      "Safari keeps its cookies where only apps with Full Disk Access may read them. Allow Quorvane in System Settings "
      "› Privacy & Security › Full Disk Access, then try again.";
  // The two forms depend on the platform of the build, as in OUT_OF_DATE, and not on the system in
  // the row. That is why the Chrome row for macOS can still expect the other form on another
  // build.
  const std::string too_new =
      THIS_PLATFORM == Platform::MacOS
          ? "Quorvane's downloader engine is too old to read Firefox's cookies. Run start.command to update it, then "
            "try again."
          : "Quorvane's downloader engine is too old to read Firefox's cookies. Run ./start.command in Quorvane's "
            "folder to update it, then try again.";
  const std::string chrome_too_new =
      THIS_PLATFORM == Platform::MacOS
          ? "Quorvane's downloader engine is too old to read Chrome's cookies. Run start.command to update it, then "
            "try again."
          : "Quorvane's downloader engine is too old to read Chrome's cookies. Run ./start.command in Quorvane's "
            "folder to update it, then try again.";
  constexpr auto Mac = HostSystem::MacOS, Linux = HostSystem::Other;
  // An error the engine goes on after, without the cookies.
  const char* no_secretstorage =
      "ERROR: secretstorage not available as the `secretstorage` module is not installed. Please install by running "
      "`python3 -m pip install secretstorage`";
  // Used after a cookie problem to show that the network wins. The engine's earlier line about the
  // missing module also starts with "ERROR:", so taking the first error line as the cause would
  // give the wrong answer.
  const char* offline =
      "ERROR: [youtube] dQw4w9WgXcQ: Unable to download API page: HTTPSConnection(host='www.youtube.com', port=443): "
      "Failed to resolve 'www.youtube.com' ([Errno -2] Name or service not known)";
  const char* decrypt_failed =
      "WARNING: failed to decrypt cookie (AES-CBC) because UTF-8 decoding failed. Possibly the key is wrong?";
  // Cookie warnings outrank just those errors that being signed out can cause: the bot check, the
  // age check, members-only and private videos. They also explain an error that names nothing
  // known. They give way to a country refusal, a network failure and a missing format. Firefox's
  // unsupported database warning shows both sides: with PRIVATE_ERROR it expects the "too old"
  // sentence, with NO_FORMAT it expects QUALITY_GONE.
  const struct {
    EngineReport report;
    // When this is empty the sentence says "your browser" in place of a name, as the third row
    // shows, so an unknown browser leaves no gap in the text.
    std::string browser;
    HostSystem system;
    std::string expected;
    // Several sentences share one code: the keyring, safe storage and plain unreadable cases are
    // all "cookies-unreadable". A code of its own is expected for cookies not found, for disk
    // access and for a browser that is too new.
    std::string_view code;
  } cases[] = {
      // No store for that browser or profile.
      {report_of({"ERROR: could not find firefox cookies database in '/home/ann/.config/mozilla/firefox/Work', "
                  "'/home/ann/.mozilla/firefox/Work', '/home/ann/.var/app/org.mozilla.firefox/config/mozilla/firefox/"
                  "Work', '/home/ann/snap/firefox/common/.mozilla/firefox/Work'"}),
       "Firefox", Linux, not_found, "cookies-not-found"},
      {report_of({"ERROR: could not find chromium cookies database in \"/home/ann/.config/chromium/Profile 3\""}),
       "Chromium", Linux, chromium_not_found, "cookies-not-found"},
      {report_of({"ERROR: could not find firefox cookies database in '/Users/ann/Library/Application "
                  "Support/Firefox/Profiles/x'"}),
       "", Mac,
       "Quorvane's downloader engine could not find your browser's cookies in the chosen profile. Open that profile in "
       "your browser and sign in to YouTube there, or choose another profile or browser.",
       "cookies-not-found"},
      // Safari's store, which macOS keeps from apps without Full Disk Access: refused, or not even seen.
      {report_of({"ERROR: [Errno 1] Operation not permitted: "
                  "'/Users/ann/Library/Containers/com.apple.Safari/Data/Library/Cookies/Cookies.binarycookies'"}),
       "Safari", Mac, disk_access, "cookies-need-disk-access"},
      {report_of({"ERROR: could not find safari cookies database"}), "Safari", Mac, disk_access,
       "cookies-need-disk-access"},
      // A Chromium-family store's key: a Linux keyring the engine cannot open. It says so as an error, goes on
      // signed out, and meets the wall; or fails for no other reason it names.
      {report_of({no_secretstorage, BOT_ERROR}), "Chromium", Linux, keyring, "cookies-unreadable"},
      {report_of({no_secretstorage, "ERROR: [youtube] AbCdEfGhIjK: Failed to extract any player response"}),
       "Chromium", Linux, keyring, "cookies-unreadable"},
      {report_of({"ERROR: failed to read from keyring", AGE_ERROR}), "Chromium", Linux, keyring,
       "cookies-unreadable"},
      {report_of({"ERROR: kwallet-query command not found. KWallet and kwallet-query must be installed to read from "
                  "KWallet. kwallet-query should beincluded in the kwallet package for your distribution",
                  PRIVATE_ERROR}),
       "Chromium", Linux, keyring, "cookies-unreadable"},
      {report_of({"ERROR: kwallet-query failed with return code 1. Please consult the kwallet-query man page for "
                  "details"}),
       "Chromium", Linux, keyring, "cookies-unreadable"},
      // ... but the network's failure after it is the network's, as the current engine reported it offline.
      {report_of({no_secretstorage, offline}), "Chromium", Linux, OFFLINE, "network"},
      {report_of({"WARNING: cannot decrypt v11 cookies: no key found", offline}), "Chromium", Linux, OFFLINE,
       "network"},
      // The store itself unreadable, even where a folder of Quorvane's holds it.
      {report_of({"ERROR: [Errno 13] Permission denied: '/home/ann/.mozilla/firefox/abc.default-release/"
                  "cookies.sqlite'"}),
       "Firefox", Linux, unreadable, "cookies-unreadable"},
      {report_of({"ERROR: [Errno 13] Permission denied: '/home/ann/.config/chromium/Default/Cookies'"}), "Chromium",
       Linux, chromium_unreadable, "cookies-unreadable"},
      {report_of({"ERROR: file is not a database"}), "Firefox", Linux, unreadable, "cookies-unreadable"},
      // Cookies it warned it could not decrypt leave it signed out: they, not the wall after them, decide.
      {report_of({"WARNING: cannot decrypt v11 cookies: no key found", BOT_ERROR}), "Chromium", Linux, keyring,
       "cookies-unreadable"},
      {report_of({decrypt_failed, MEMBERS_ERROR}), "Chromium", Linux, keyring, "cookies-unreadable"},
      {report_of({"WARNING: find-generic-password failed", "WARNING: cannot decrypt v10 cookies: no key found",
                  AGE_ERROR}),
       "Chrome", Mac, keychain, "cookies-unreadable"},
      {report_of({"WARNING: Cannot extract cookies from firefox without sqlite3 support. Please use a Python "
                  "interpreter compiled with sqlite3 support",
                  BOT_ERROR}),
       "Firefox", Linux, unreadable, "cookies-unreadable"},
      // A browser newer than the engine.
      {report_of({"WARNING: Possibly unsupported firefox cookies database version: 18", PRIVATE_ERROR}), "Firefox",
       Linux, too_new, "cookies-too-new"},
      {report_of({"WARNING: unknown cookie version: \"b'v20'\"", BOT_ERROR}), "Chrome", Mac, chrome_too_new,
       "cookies-too-new"},
      // The warnings explain an error that names nothing known.
      {report_of({decrypt_failed}), "Chromium", Linux, keyring, "cookies-unreadable"},
      // ... but not a failure they have nothing to do with.
      {report_of({decrypt_failed, "ERROR: [youtube] AbCdEfGhIjK: The uploader has not made this video available in "
                                  "your country"}),
       "Chromium", Linux, COUNTRY, "restricted"},
      {report_of({decrypt_failed, "ERROR: [youtube] x: Unable to download webpage: <urlopen error [Errno -3] "
                                  "Temporary failure in name resolution>"}),
       "Chromium", Linux, OFFLINE, "network"},
      {report_of({"WARNING: Possibly unsupported firefox cookies database version: 18", NO_FORMAT}), "Firefox", Linux,
       QUALITY_GONE, "quality-gone"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.report.combined() + " with " + test.browser);
    // A download folder over the browsers' folders: the cookies are still what failed.
    const WordingContext context{.download_folder = test.system == Mac ? "/Users/ann" : "/home/ann",
                                 .system = test.system,
                                 .sign_in_browser = test.browser};
    // The download folder in this context is the whole home folder, so a refused path such as
    // .mozilla/firefox/.../cookies.sqlite lies inside it. The cookie rules must come before the
    // folder rules, or these rows would get the sentence about the download folder's permissions.
    const Failure failure = engine_failure(test.report, context);
    EXPECT_EQ(failure.sentence, test.expected);
    EXPECT_EQ(failure_code(failure.kind), test.code);
    // The page offers another browser on the code: none of these is a wall a sign-in gets past.
    EXPECT_FALSE(failure.sign_in_may_help);
  }
}

}  // namespace
}  // namespace quorvane
