// Every kind of failure, one row each:
//   QUORVANE_FAILURE_KIND(name, code, HTTP status, default sentence)
// Adding a kind is adding its row here (and its sentences to sentences.h).
//
// - The code is what the page and other clients decide on: lower-case words
//   joined by "-", never changed once sent.
// - The status is a plain number, so that common/ needs nothing of the web
//   server: 400 for a refusal of the request, 404, 409 for a download in the
//   wrong state, 500 for Quorvane's own fault, 503 while the download queue
//   is full, else 502.
// - The default sentence is one from sentences.h that is true of every
//   failure of the kind; nullptr where each cause has its own.
//
// No include guard, on purpose: failure.h reads the list for the enum and
// failure.cpp for the table, each with its own QUORVANE_FAILURE_KIND.

// The request itself: its body, its size.
QUORVANE_FAILURE_KIND(InvalidRequest, "invalid-request", 400, &sentences::INVALID_REQUEST)
QUORVANE_FAILURE_KIND(InvalidLink, "invalid-link", 400, &sentences::PASTE_A_LINK)
// A list, channel or other page that is not one video.
QUORVANE_FAILURE_KIND(Playlist, "playlist", 400, &sentences::PLAYLIST)
// A mix or radio list, which never ends.
QUORVANE_FAILURE_KIND(Mix, "mix", 400, &sentences::MIX)
QUORVANE_FAILURE_KIND(Live, "live", 400, &sentences::LIVE)
// Mode or quality.
QUORVANE_FAILURE_KIND(InvalidChoice, "invalid-choice", 400, nullptr)
// A finished file asked for that is not there.
QUORVANE_FAILURE_KIND(MissingFile, "missing-file", 400, &sentences::FINISHED_FILE_NOT_FOUND)
// A download folder that cannot be chosen.
QUORVANE_FAILURE_KIND(InvalidFolder, "invalid-folder", 400, nullptr)
QUORVANE_FAILURE_KIND(NotFound, "not-found", 404, &sentences::NOT_FOUND)
QUORVANE_FAILURE_KIND(AlreadyEnded, "already-ended", 409, &sentences::ALREADY_FINISHED)
// Asked of a download that has not ended.
QUORVANE_FAILURE_KIND(StillRunning, "still-running", 409, &sentences::STILL_RUNNING)
// This machine has too much open at once.
QUORVANE_FAILURE_KIND(Busy, "busy", 502, &sentences::TOO_MUCH_OPEN)
// As many downloads wait as Quorvane lets wait.
QUORVANE_FAILURE_KIND(QueueFull, "queue-full", 503, &sentences::TOO_MANY_WAITING)
// Quorvane is shutting down.
QUORVANE_FAILURE_KIND(Stopping, "stopping", 502, nullptr)
QUORVANE_FAILURE_KIND(RuntimeMissing, "runtime-missing", 502, nullptr)
QUORVANE_FAILURE_KIND(EngineOutdated, "engine-outdated", 502, &sentences::ENGINE_OUT_OF_DATE)
QUORVANE_FAILURE_KIND(Network, "network", 502, &sentences::NO_CONNECTION)
QUORVANE_FAILURE_KIND(TimedOut, "timed-out", 502, &sentences::NO_ANSWER_IN_TIME)
QUORVANE_FAILURE_KIND(RateLimited, "rate-limited", 502, &sentences::RATE_LIMITED)
// YouTube refuses this network for a while.
QUORVANE_FAILURE_KIND(Blocked, "blocked", 502, &sentences::NETWORK_BLOCKED)
// The engine could not pass YouTube's check.
QUORVANE_FAILURE_KIND(SolverFailed, "solver", 502, &sentences::CHECK_NOT_SOLVED)
QUORVANE_FAILURE_KIND(SignInCheck, "sign-in-check", 502, &sentences::SIGN_IN_CHECK)
// Age, members, country, copyright, copy protection.
QUORVANE_FAILURE_KIND(Restricted, "restricted", 502, nullptr)
// Private or removed.
QUORVANE_FAILURE_KIND(Unavailable, "unavailable", 502, nullptr)
// The engine could not read the cookies of the browser whose sign-in it was given.
QUORVANE_FAILURE_KIND(CookiesNotFound, "cookies-not-found", 502, nullptr)
// Locked away (a keyring, the Keychain) or unreadable.
QUORVANE_FAILURE_KIND(CookiesUnreadable, "cookies-unreadable", 502, nullptr)
// Safari's, on macOS.
QUORVANE_FAILURE_KIND(CookiesNeedDiskAccess, "cookies-need-disk-access", 502, &sentences::COOKIES_NEED_DISK_ACCESS)
// Kept in a way newer than the engine reads.
QUORVANE_FAILURE_KIND(CookiesTooNew, "cookies-too-new", 502, nullptr)
// The chosen quality is no longer offered.
QUORVANE_FAILURE_KIND(QualityGone, "quality-gone", 502, &sentences::QUALITY_GONE)
// YouTube held the formats back from this engine (its streaming or token checks).
QUORVANE_FAILURE_KIND(FormatsWithheld, "formats-withheld", 502, &sentences::FORMATS_WITHHELD)
// YouTube answered the download with a refusal.
QUORVANE_FAILURE_KIND(Refused, "refused", 502, &sentences::DOWNLOAD_REFUSED)
QUORVANE_FAILURE_KIND(Stalled, "stalled", 502, &sentences::STALLED)
// The engine gave no file, for no reason it named.
QUORVANE_FAILURE_KIND(NoDownload, "no-download", 502, nullptr)
QUORVANE_FAILURE_KIND(DiskFull, "disk-full", 502, &sentences::DISK_FULL)
// Refused before it starts: the card's size estimate is more than the folders have free.
QUORVANE_FAILURE_KIND(NoSpace, "no-space", 502, nullptr)
// Quorvane stopped (a quit, a crash) while the download waited or ran.
QUORVANE_FAILURE_KIND(Interrupted, "interrupted", 502, &sentences::INTERRUPTED)
// A folder that cannot be made or written.
QUORVANE_FAILURE_KIND(LocalFolder, "local-folder", 502, nullptr)
// Another failure of this machine.
QUORVANE_FAILURE_KIND(Local, "local", 502, nullptr)
QUORVANE_FAILURE_KIND(Internal, "internal", 500, &sentences::INTERNAL)
