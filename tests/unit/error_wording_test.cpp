#include "media/error_wording.h"

#include <gtest/gtest.h>

#include <stdexcept>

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
      {"Requested format is not available", UNAVAILABLE},
      {"blocked on copyright grounds", RESTRICTED},
      // Order decides when several phrases appear.
      {"private video, not available", PRIVATE},
      {"copyright claim: video unavailable", UNAVAILABLE},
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
      {"ERROR: [youtube] AbCdEfGhIjK: Requested format is not available. Use --list-formats for a list of available "
       "formats\nWARNING: [youtube] No supported JavaScript runtime could be found. Only deno is enabled by default",
       OUT_OF_DATE},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.message);
    EXPECT_EQ(engine_failure(test.message).sentence, test.expected);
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
}

}  // namespace
}  // namespace quorvane
