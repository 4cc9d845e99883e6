#pragma once
#include <string_view>

#include "common/failure.h"
#include "common/platform.h"

// Every sentence a user can read, in one place: failures with their kind,
// then the words a download's status line shows.
namespace quorvane::sentences {

using K = FailureKind;

// The request
inline constexpr Sentence INVALID_REQUEST{K::InvalidRequest, "Invalid request."};
inline constexpr Sentence INVALID_REQUEST_SIZE{K::InvalidRequest, "Invalid request size."};
inline constexpr Sentence NOT_FOUND{K::NotFound, "Not found."};
inline constexpr Sentence DOWNLOAD_NOT_FOUND{K::NotFound, "Download not found."};
inline constexpr Sentence ALREADY_FINISHED{K::AlreadyEnded, "That download has already finished."};
inline constexpr Sentence STILL_RUNNING{K::StillRunning, "That download has not ended yet. Cancel it first."};
inline constexpr Sentence TOO_MANY_WAITING{
    K::QueueFull, "Quorvane already has 100 downloads waiting. Let some finish first."};
inline constexpr Sentence INTERNAL{K::Internal, "Quorvane ran into a problem of its own. Try again."};

// The link
inline constexpr Sentence PASTE_A_LINK{K::InvalidLink, "Paste a valid YouTube link."};
inline constexpr Sentence LINK_TOO_LONG{K::InvalidLink, "That link is too long."};
inline constexpr Sentence FOREIGN_LINK{K::InvalidLink, "Quorvane currently accepts YouTube and youtu.be links only."};
inline constexpr Sentence UNPAIRED_BRACKETS{
    K::InvalidLink, "That link is not a valid web address: its square brackets do not pair up."};
inline constexpr Sentence BRACKETED_NON_ADDRESS{
    K::InvalidLink, "That link is not a valid web address: only an IPv6 address may stand in square brackets."};
inline constexpr Sentence DISALLOWED_HOST_CHARACTERS{
    K::InvalidLink, "That link is not a valid web address: its host name holds characters that are not allowed."};
inline constexpr Sentence PLAYLIST{K::Playlist, "Paste a link to one video rather than a playlist."};
inline constexpr Sentence MIX{
    K::Mix, "That link is to a mix, which YouTube never ends. Paste a link to a playlist or to one video."};
inline constexpr Sentence NOT_A_PLAYLIST{K::InvalidLink, "Paste a link to a YouTube playlist."};
inline constexpr Sentence PLAYLIST_EMPTY{K::Unavailable, "That playlist has no videos Quorvane can see."};
// Why a playlist's entry is not offered or not saved.
inline constexpr std::string_view ENTRY_PRIVATE = "Private video";
inline constexpr std::string_view ENTRY_DELETED = "Deleted video";
inline constexpr std::string_view ENTRY_MEMBERS_ONLY = "Members only";
inline constexpr std::string_view ENTRY_PREMIUM_ONLY = "Premium only";
inline constexpr std::string_view ENTRY_NEEDS_SIGN_IN = "Needs a sign-in";
inline constexpr std::string_view ENTRY_UNAVAILABLE = "Unavailable";
inline constexpr std::string_view ENTRY_ALREADY_SAVED = "Already saved";
inline constexpr std::string_view ENTRY_NOT_IN_LIST = "Not in this playlist";
inline constexpr std::string_view UNTITLED_PLAYLIST = "Untitled playlist";
inline constexpr Sentence LIVE{K::Live, "Live and upcoming streams are not supported yet."};

// The choice
inline constexpr Sentence CHOOSE_MODE{K::InvalidChoice, "Choose video or audio before downloading."};
inline constexpr Sentence CHOOSE_VALID_QUALITY{K::InvalidChoice, "Choose a valid download quality."};
inline constexpr Sentence CHOOSE_VIDEO_QUALITY{K::InvalidChoice, "Choose one of the available video qualities."};
inline constexpr Sentence CHOOSE_AUDIO_QUALITY{K::InvalidChoice, "Choose one of the available audio qualities."};
inline constexpr Sentence UNKNOWN_SIGN_IN_BROWSER{
    K::InvalidChoice, "Quorvane found no such browser with a sign-in on this computer. Choose one of those listed."};
inline constexpr Sentence UNKNOWN_SIGN_IN_PROFILE{
    K::InvalidChoice, "Quorvane found no such profile in that browser. Choose one of those listed."};

// Files and folders on this computer
inline constexpr Sentence FINISHED_FILE_NOT_FOUND{K::MissingFile, "The finished file could not be found."};
inline constexpr Sentence NO_FILE_MANAGER{
    K::Local, macos_or("This computer has no program that can show the folder. Open Downloads / Quorvane yourself.",
                       "This computer has no program that can show the folder. Open the download's folder yourself.")};
inline constexpr Sentence NO_FILE_OPENER{
    K::Local, "This computer has no program that can open the file. Open it from its folder yourself."};
// Choosing the download folder
inline constexpr Sentence FOLDER_NOT_FULL_PATH{
    K::InvalidFolder, "Give the folder's full path, starting with /."};
inline constexpr Sentence FOLDER_PATH_UNUSABLE{
    K::InvalidFolder, "That folder's path is too long or holds characters Quorvane cannot use. Choose another folder."};
inline constexpr Sentence FOLDER_WITH_DOLLAR{
    K::InvalidFolder, "Quorvane cannot save to a folder whose path holds a $ sign. Choose another folder."};
inline constexpr Sentence FOLDER_DOES_NOT_EXIST{
    K::InvalidFolder, "That folder does not exist. Create it first, or choose another folder."};
inline constexpr Sentence FOLDER_IS_A_FILE{K::InvalidFolder, "That is a file, not a folder. Choose a folder."};
inline constexpr Sentence FOLDER_REFUSES_WRITING{
    K::InvalidFolder, "Quorvane may not write to that folder. Choose another folder, or change its permissions."};
inline constexpr Sentence SETTINGS_NOT_SAVED{
    K::Local, "Quorvane could not keep that choice: its settings file could not be written. Try again."};
inline constexpr Sentence HISTORY_NOT_CHANGED{
    K::Local, "The download history could not be changed just now. Try again in a moment."};
// Followed by the folder's path and CHOSEN_FOLDER_GONE_END.
inline constexpr std::string_view CHOSEN_FOLDER_GONE_START = "The download folder ";
inline constexpr std::string_view CHOSEN_FOLDER_GONE_END =
    " is not there any more. Connect its disk or choose another folder, then try again.";
inline constexpr Sentence DISK_FULL{K::DiskFull, "The disk is full. Free some space, then try again."};
// "This download needs about 1.2 GB, but Downloads has 310 MB free. Free some space, then try again."
inline constexpr std::string_view NO_SPACE_START = "This download needs about ";
inline constexpr std::string_view NO_SPACE_MIDDLE = ", but ";
inline constexpr std::string_view NO_SPACE_HAS = " has ";
inline constexpr std::string_view NO_SPACE_END = " free. Free some space, then try again.";
// The folder names it uses for Quorvane's own folders; a chosen one is named by its last part.
// Linux's download folder has the user's own name, often translated.
inline constexpr std::string_view DEFAULT_FOLDER_NAME = macos_or("Downloads / Quorvane", "your download folder");
inline constexpr std::string_view PARTIAL_FOLDER_NAME = "Quorvane's temporary folder";
inline constexpr Sentence INTERRUPTED{
    K::Interrupted, "Quorvane stopped before this download finished. Retry to continue where it left off."};
inline constexpr Sentence FOLDER_NOT_WRITABLE{
    K::LocalFolder,
    macos_or("Quorvane may not write to its folders. Check the permissions of Downloads / Quorvane, then try again.",
             "Quorvane may not write to its folders. Check the permissions of the Quorvane folder in your download "
             "folder, then try again.")};
// macOS keeps the Downloads folder closed to an app until the user lets it in.
inline constexpr Sentence DOWNLOADS_NOT_ALLOWED{
    K::LocalFolder,
    "Quorvane may not write to Downloads / Quorvane. Allow it in System Settings › Privacy & Security › "
    "Files and Folders, then try again."};
// Quorvane's other folders, named as the Finder shows them, or by the
// freedesktop base folders' usual places on Linux.
inline constexpr Sentence TEMP_FOLDER_NOT_WRITABLE{
    K::LocalFolder,
    macos_or("Quorvane may not write to its folder for partial downloads, Library / Caches / Quorvane / temp. Check its "
             "permissions, then try again.",
             "Quorvane may not write to its folder for partial downloads, ~/.cache/quorvane/temp. Check its "
             "permissions, then try again.")};
inline constexpr Sentence SUPPORT_FOLDER_NOT_WRITABLE{
    K::LocalFolder,
    macos_or("Quorvane may not write to its own folder, Library / Application Support / Quorvane. Check its "
             "permissions, then try again.",
             "Quorvane may not write to its own folder, ~/.local/share/quorvane. Check its permissions, then try "
             "again.")};
// A disk that failed (an input/output error), not a permission: followed by
// the folder's path and FOLDER_DISK_FAILED_END.
inline constexpr std::string_view FOLDER_DISK_FAILED_START = "Quorvane could not write to ";
inline constexpr std::string_view FOLDER_DISK_FAILED_END =
    ": its disk reported an error. Check that the disk is connected, then try again.";
inline constexpr Sentence TOO_MUCH_OPEN{
    K::Busy, "Quorvane has too much open at once. Wait for a download to finish, then try again."};
inline constexpr Sentence DISK_WRITE_FAILED{K::Local, "Quorvane could not write to the disk. Try again."};
// Followed by the folder's path and FOLDER_NOT_MADE_END.
inline constexpr std::string_view FOLDER_NOT_MADE_START = "Quorvane could not create the folder ";
inline constexpr std::string_view FOLDER_NOT_MADE_END =
    ". Check that no file stands in its way and that you may write there.";

// Quorvane itself
inline constexpr Sentence SHUTTING_DOWN{K::Stopping, "Quorvane is shutting down, so it cannot start a download now."};
inline constexpr Sentence STOPPED_BEFORE_START{K::Stopping, "Quorvane was stopping, so the download did not start."};
// The one-time move from the folders older Linux builds used, said in one line:
// "Quorvane moved its files to <folder> and <folder>." and, for a folder that
// stayed, "Quorvane could not move <old> to <new> (<reason>), so it keeps using <old> for now."
inline constexpr std::string_view MOVED_FILES_TO = "Quorvane moved its files to ";
inline constexpr std::string_view FOLDERS_AND = " and ";
inline constexpr std::string_view NOT_MOVED_START = "Quorvane could not move ";
inline constexpr std::string_view NOT_MOVED_TO = " to ";
inline constexpr std::string_view NOT_MOVED_KEEPS = ", so it keeps using ";
inline constexpr std::string_view NOT_MOVED_END = " for now.";
// These name the set-up in the source folder: an installed copy says
// as_packaged() of them instead.
inline constexpr Sentence FFMPEG_MISSING{
    K::RuntimeMissing,
    macos_or("Quorvane's ffmpeg is missing. Double-click start.command to set it up again.",
             "Quorvane's ffmpeg is missing. Run ./start.command in Quorvane's folder to set it up again.")};
inline constexpr std::string_view RUNTIME_MISSING =
    macos_or("Quorvane's local runtime is not installed. Double-click start.command to set it up.",
             "Quorvane's local runtime is not installed. Run ./start.command in Quorvane's folder to set it up.");
// A packaged copy, which fetches its own engine
inline constexpr Sentence ENGINE_BEING_FETCHED{
    K::RuntimeMissing, "Quorvane is still fetching its downloader engine. Try again in a moment."};
inline constexpr std::string_view NO_ENGINE_UPDATES_OFF =
    "Quorvane has no downloader engine, and engine updates are turned off in its settings, so it cannot fetch one.";
inline constexpr std::string_view PACKAGED_ENGINE_OFF =
    "Quorvane has no downloader engine, and --no-engine-update keeps it from fetching one. Start Quorvane without "
    "--no-engine-update.";
inline constexpr std::string_view PACKAGED_FFMPEG_MISSING =
    "Quorvane's ffmpeg is missing. Reinstall Quorvane, then start it again.";
inline constexpr std::string_view NO_ENGINE_YET = "; Quorvane has no downloader engine until it can fetch one";
inline constexpr std::string_view ENGINE_FIRST_FETCH_FAILED = "Quorvane could not fetch its downloader engine.";

// Another start of the desktop app, when the one that runs does not take over
inline constexpr std::string_view ALREADY_OPEN_NO_ANSWER =
    "Quorvane is already open, but its window did not answer. Quit Quorvane, then open it again.";

// YouTube and the engine
inline constexpr Sentence ENGINE_OUT_OF_DATE{
    K::EngineOutdated,
    macos_or("Quorvane's downloader engine is out of date. Run start.command to update it.",
             "Quorvane's downloader engine is out of date. Run ./start.command in Quorvane's folder to update it.")};
inline constexpr Sentence NO_CONNECTION{
    K::Network, "Quorvane could not reach YouTube. Check the internet connection, then try again."};
inline constexpr Sentence NO_ANSWER_IN_TIME{K::TimedOut, "YouTube did not answer in time. Try again in a moment."};
inline constexpr Sentence STALLED{
    K::Stalled, "The download stalled: nothing arrived for 10 minutes. Try again; it continues where it stopped."};
inline constexpr Sentence AGE_RESTRICTED{
    K::Restricted, "YouTube shows that video only to signed-in adults, so Quorvane cannot save it."};
inline constexpr Sentence MEMBERS_ONLY{
    K::Restricted, "That video is only for the channel's members, so Quorvane cannot save it."};
inline constexpr Sentence NOT_IN_COUNTRY{K::Restricted, "YouTube does not offer that video in your country."};
inline constexpr Sentence RATE_LIMITED{
    K::RateLimited, "YouTube is limiting requests from this computer. Wait up to an hour, then try again."};
inline constexpr Sentence COPY_PROTECTED{
    K::Restricted, "That video is protected against copying, so Quorvane cannot save it."};
inline constexpr Sentence NETWORK_BLOCKED{
    K::Blocked, "YouTube is refusing requests from this network for now. Try again later, or from another network."};
inline constexpr Sentence CHECK_NOT_SOLVED{
    K::SolverFailed,
    "Quorvane's downloader engine could not solve YouTube's check for this video. Update the engine, then try again."};
inline constexpr Sentence QUALITY_GONE{
    K::QualityGone, "YouTube no longer offers that quality for this video. Look it up again, then choose another quality."};
inline constexpr Sentence FORMATS_WITHHELD{
    K::FormatsWithheld,
    "YouTube held back this video's formats from Quorvane's downloader engine. Update the engine, or sign in "
    "through your browser, then try again."};
inline constexpr Sentence DOWNLOAD_REFUSED{K::Refused, "YouTube refused the download. Try again in a moment."};
inline constexpr Sentence SIGN_IN_CHECK{
    K::SignInCheck,
    "YouTube asked Quorvane to sign in to confirm it is not a bot. Use your browser's sign-in, then try again."};
inline constexpr Sentence PRIVATE_VIDEO{
    K::Unavailable, "That video is private and cannot be downloaded without its owner's access."};
inline constexpr Sentence VIDEO_UNAVAILABLE{
    K::Unavailable, "That video is unavailable in this location or has been removed."};
inline constexpr Sentence COPYRIGHT{K::Restricted, "YouTube has restricted that video, so Quorvane cannot save it."};
inline constexpr Sentence NO_DOWNLOADABLE_FILE{
    K::NoDownload, "YouTube did not provide a downloadable file for that selection. Try another quality or link."};
// A look-up comes before any quality is chosen: "another quality" is no advice there.
inline constexpr Sentence VIDEO_NOT_PROVIDED{
    K::NoDownload, "YouTube did not provide that video. Check the link, then try again."};
inline constexpr Sentence FINISHED_WITHOUT_FILE{
    K::NoDownload, "The download finished without producing a file. Try again, or choose another quality."};

// The browser's sign-in. BROWSER stands for the browser's name ("Firefox")
// in these, or for YOUR_BROWSER where it is not known.
inline constexpr std::string_view BROWSER = "{browser}";
inline constexpr std::string_view YOUR_BROWSER = "your browser";
// With a sign-in in use, the failures it was meant to get past.
inline constexpr Sentence SIGNED_IN_BOT_CHECK{
    K::SignInCheck,
    "YouTube still asked to confirm this is not a bot, though Quorvane used {browser}'s sign-in. Sign in to YouTube "
    "in {browser}, or use another browser's sign-in, then try again."};
inline constexpr Sentence SIGNED_IN_AGE_RESTRICTED{
    K::Restricted,
    "YouTube shows that video only to signed-in adults, and {browser}'s sign-in was not enough. Sign in to YouTube "
    "in {browser} with an adult's account, or use another browser's sign-in, then try again."};
inline constexpr Sentence SIGNED_IN_MEMBERS_ONLY{
    K::Restricted,
    "That video is only for the channel's members, and {browser}'s sign-in was not enough. Sign in to YouTube in "
    "{browser} with a member's account, or use another browser's sign-in, then try again."};
inline constexpr Sentence SIGNED_IN_PRIVATE_VIDEO{
    K::Unavailable,
    "That video is private, and {browser}'s sign-in was not enough. Sign in to YouTube in {browser} with an account "
    "its owner shared it with, or use another browser's sign-in, then try again."};
// The engine could not read the browser's cookies.
inline constexpr Sentence COOKIES_NOT_FOUND{
    K::CookiesNotFound,
    "Quorvane's downloader engine could not find {browser}'s cookies in the chosen profile. Open that profile in "
    "{browser} and sign in to YouTube there, or choose another profile or browser."};
// Linux: the key to a Chromium-family browser's cookies is in the desktop's keyring.
inline constexpr Sentence COOKIES_KEYRING_CLOSED{
    K::CookiesUnreadable,
    "Quorvane's downloader engine could not open the keyring that holds the key to {browser}'s cookies. Use "
    "Firefox's sign-in instead: Firefox keeps its cookies without a keyring."};
// macOS: the key is the Keychain's "<Browser> Safe Storage", which macOS asks for.
inline constexpr Sentence COOKIES_KEYCHAIN_REFUSED{
    K::CookiesUnreadable,
    "macOS did not let Quorvane's downloader engine use {browser}'s safe storage, which holds the key to its "
    "cookies. Try again, enter your password when macOS asks, and choose Always Allow."};
inline constexpr Sentence COOKIES_UNREADABLE{
    K::CookiesUnreadable,
    "Quorvane's downloader engine could not read {browser}'s cookies. Try again, or use another browser's sign-in."};
inline constexpr Sentence COOKIES_NEED_DISK_ACCESS{
    K::CookiesNeedDiskAccess,
    "Safari keeps its cookies where only apps with Full Disk Access may read them. Allow Quorvane in System "
    "Settings › Privacy & Security › Full Disk Access, then try again."};
inline constexpr Sentence COOKIES_TOO_NEW{
    K::CookiesTooNew,
    macos_or("Quorvane's downloader engine is too old to read {browser}'s cookies. Run start.command to update it, "
             "then try again.",
             "Quorvane's downloader engine is too old to read {browser}'s cookies. Run ./start.command in Quorvane's "
             "folder to update it, then try again.")};

// A download's status line
inline constexpr std::string_view PREPARING = "Preparing download";
inline constexpr std::string_view WAITING_FOR_SLOT = "Waiting for another download to finish";
inline constexpr std::string_view WAITING_FOR_YOUTUBE = "Waiting for YouTube";
inline constexpr std::string_view WAITING_FOR_FIRST_ENGINE = "Waiting while Quorvane fetches its downloader engine";
inline constexpr std::string_view DOWNLOADING = "Downloading the selected quality";
inline constexpr std::string_view DOWNLOADING_AUDIO_TRACK = "Downloading the audio track";
inline constexpr std::string_view MERGING = "Merging picture and sound";
inline constexpr std::string_view CONVERTING_TO_MP3 = "Converting to MP3";
inline constexpr std::string_view FINISHING = "Finishing and tagging the file";
inline constexpr std::string_view SAVED =
    macos_or("Saved to Downloads / Quorvane", "Saved to the Quorvane folder in your download folder");
inline constexpr std::string_view SAVED_TO = "Saved to ";  // followed by a chosen folder's path
inline constexpr std::string_view SAVED_WITHOUT_HISTORY = "Saved, but the download history could not be updated";
inline constexpr std::string_view CANCELLED = "Download cancelled";
inline constexpr std::string_view STOPPED = "Download stopped";

// Stand-ins for what the video's record does not say
inline constexpr std::string_view UNTITLED_VIDEO = "Untitled video";
inline constexpr std::string_view DEFAULT_CHANNEL = "YouTube";

// The desktop window
inline constexpr std::string_view ONE_DOWNLOAD_RUNNING = "1 download is still running. Quit and stop it?";
inline constexpr std::string_view DOWNLOADS_RUNNING_END = " downloads are still running. Quit and stop them?";
inline constexpr std::string_view QUIT = "Quit";
inline constexpr std::string_view KEEP_DOWNLOADING = "Keep downloading";
inline constexpr std::string_view COULD_NOT_START = "Quorvane could not start";
// The window's page after its web content process ended (the server and its downloads go on).
inline constexpr std::string_view PAGE_RELOADED =
    "Quorvane's page stopped unexpectedly and was loaded again. Downloads under way go on.";
inline constexpr std::string_view PAGE_GAVE_UP =
    "Quorvane's page keeps stopping, so it was not loaded again. Downloads under way go on.";
inline constexpr std::string_view LOAD_AGAIN = "Load Again";

// The engine's updates: a refusal is one of these, then KEEPING_ENGINE
inline constexpr std::string_view ENGINE_CHANNEL_UNREACHABLE = "Quorvane could not reach the engine's release channel";
inline constexpr std::string_view ENGINE_SUMS_LARGER_THAN = "The engine's checksums file is larger than ";
inline constexpr std::string_view ENGINE_BAD_SIGNATURE =
    "The engine's checksums do not carry a good signature of its release key";
inline constexpr std::string_view ENGINE_WRONG_SUM = "The engine's download did not match its published checksum";
inline constexpr std::string_view ENGINE_LARGER_THAN = "The engine's download is larger than ";
inline constexpr std::string_view ENGINE_NO_VERSION_WITHIN = "The engine's download did not answer --version within ";
inline constexpr std::string_view ENGINE_DOES_NOT_RUN = "The engine's download does not run here";
inline constexpr std::string_view ENGINE_UNREADABLE_VERSION =
    "The engine's download did not print a version Quorvane can read";
inline constexpr std::string_view ENGINE_DOWNLOAD_IS = "The engine's download is ";  // then "X, older than Y"
inline constexpr std::string_view ENGINE_NOT_UNPACKED = "The engine's download could not be unpacked safely";
inline constexpr std::string_view ENGINE_NOT_PLACED = "Quorvane could not put the engine's download in place";
inline constexpr std::string_view ENGINE_CHECK_FAILED =
    "Quorvane could not check for a newer engine; keeping the installed engine.";
inline constexpr std::string_view KEEPING_ENGINE = "; keeping the installed engine";
inline constexpr std::string_view ENGINE_NOW = "Quorvane's downloader engine is now ";
// An installed copy fetching deno, the JavaScript runtime YouTube's checks
// need: each refusal, then DENO_FEWER. Look-ups go on without it.
inline constexpr std::string_view DENO_NO_PACKAGE = "Quorvane knows no deno package for this system";
inline constexpr std::string_view DENO_UNREACHABLE = "Quorvane could not reach the npm registry to fetch deno";
inline constexpr std::string_view DENO_LARGER_THAN = "The deno package is larger than ";  // then the size
inline constexpr std::string_view DENO_WRONG_SUM = "The deno package did not match its pinned checksum";
inline constexpr std::string_view DENO_NOT_UNPACKED = "The deno package holds no deno Quorvane can unpack safely";
inline constexpr std::string_view DENO_TOO_OLD = "The deno package does not run here as deno 2.3 or newer";
inline constexpr std::string_view DENO_NOT_PLACED = "Quorvane could not put deno in place";
inline constexpr std::string_view DENO_FEWER = "; the engine will offer fewer YouTube formats.";

// An installed copy (a package, the app bundle) has no start.command to
// point at: the advice that names it, on either system, and what such a copy
// says instead. There Quorvane fetches a current engine itself.
struct PackagedAdvice {
  std::string_view source_tree;
  std::string_view packaged;
};
inline constexpr std::string_view FETCHING_ENGINE = " Quorvane is fetching a current one: try again in a minute.";
inline constexpr PackagedAdvice PACKAGED_ADVICE[] = {
    {" Double-click start.command to set it up again.", " Reinstall Quorvane, then try again."},
    {" Run ./start.command in Quorvane's folder to set it up again.", " Reinstall Quorvane, then try again."},
    {" Double-click start.command to set it up.", " Reinstall Quorvane."},
    {" Run ./start.command in Quorvane's folder to set it up.", " Reinstall Quorvane."},
    {" Run start.command to update it.", FETCHING_ENGINE},
    {" Run ./start.command in Quorvane's folder to update it.", FETCHING_ENGINE},
    {" Run start.command to update it, then try again.", FETCHING_ENGINE},
    {" Run ./start.command in Quorvane's folder to update it, then try again.", FETCHING_ENGINE},
};

// `sentence` as an installed copy says it: the same unless it ends in advice above.
inline std::string as_packaged(std::string_view sentence) {
  for (const auto& [source_tree, packaged] : PACKAGED_ADVICE) {
    if (sentence.ends_with(source_tree)) {
      return std::string(sentence.substr(0, sentence.size() - source_tree.size())) + std::string(packaged);
    }
  }
  return std::string(sentence);
}
inline Failure as_packaged(Failure failure) {
  failure.sentence = as_packaged(failure.sentence);
  return failure;
}

}  // namespace quorvane::sentences
