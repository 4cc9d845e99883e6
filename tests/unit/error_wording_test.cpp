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
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.message);
    EXPECT_EQ(friendly_error(test.message), test.expected);
  }
}

TEST(FriendlyError, ReadsTheMessageOfAnyException) {
  EXPECT_EQ(friendly_error(std::runtime_error("Private Video")), PRIVATE);
}

}  // namespace
}  // namespace quorvane
