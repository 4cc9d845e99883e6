#pragma once
#include <exception>
#include <string>
#include <string_view>
#include <system_error>

namespace quorvane {

// The refusals of a link that does not name one video that can be saved.
inline constexpr std::string_view PLAYLIST_REFUSAL = "Paste a link to one video rather than a playlist.";
inline constexpr std::string_view LIVE_REFUSAL = "Live and upcoming streams are not supported yet.";

inline constexpr std::string_view NO_CONNECTION =
    "Quorvane could not reach YouTube. Check the internet connection, then try again.";

inline constexpr std::string_view ENGINE_OUT_OF_DATE =
    "Quorvane's downloader engine is out of date. Run start.command to update it.";

// One of a set of fixed sentences for a failure that is not a validation
// error, chosen by phrases in its message (colour sequences removed, case
// ignored): today's known failures first, then the general rules. The
// message itself is never shown. Pure; any thread.
std::string friendly_error(std::string_view message);
std::string friendly_error(const std::exception& error);

// True when the engine's message says the stream has not begun yet: a
// refusal (LIVE_REFUSAL), not a failure.
bool announces_upcoming_stream(std::string_view message);

// True when the message is what YouTube makes an outdated engine (or one
// without a JavaScript runtime) say: no format, or access refused.
bool is_old_engine_symptom(std::string_view message);

// The sentence for a failure of this machine rather than of YouTube or the
// engine: a full disk, a folder that may not be written, too many open files.
std::string local_failure_sentence(const std::system_error& error);

// The sentence for any failure of a download: a UserFacingFailure's or a
// refusal's own, a local failure's, or friendly_error's.
std::string download_failure_sentence(const std::exception& error);

}  // namespace quorvane
