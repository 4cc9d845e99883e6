#pragma once
#include <array>
#include <string>
#include <string_view>

#include "common/json_text.h"

namespace quorvane {

// The video service's host names that links may use, compared exactly.
inline constexpr std::array<std::string_view, 8> ALLOWED_HOSTS = {
    "youtube.com", "www.youtube.com", "m.youtube.com", "music.youtube.com",
    "youtu.be",    "www.youtu.be",    "youtube-nocookie.com", "www.youtube-nocookie.com",
};

// Turns pasted text into one link to the video service: picks the first
// http(s) link out of the text, strips trailing punctuation, adds "https://"
// to a bare main or short-link domain, and checks length, scheme and host.
// Returns the link exactly as pasted otherwise. Throws FailureError with a
// sentence for the user. Pure; any thread.
std::string validate_youtube_url(const Json& value);

}  // namespace quorvane
