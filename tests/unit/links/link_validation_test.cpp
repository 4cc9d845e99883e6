#include "links/link_validation.h"

#include <gtest/gtest.h>

#include "common/failure.h"
#include "common/sentences.h"
#include "links/link_shape.h"

namespace quorvane {
namespace {

constexpr const char* FOREIGN = "Quorvane currently accepts YouTube and youtu.be links only.";
constexpr const char* NOT_TEXT = "Paste a valid YouTube link.";
constexpr const char* TOO_LONG = "That link is too long.";
constexpr const char* BRACKETS = "That link is not a valid web address: its square brackets do not pair up.";
constexpr const char* NOT_IPV6 =
    "That link is not a valid web address: only an IPv6 address may stand in square brackets.";
constexpr const char* SPOOFED =
    "That link is not a valid web address: its host name holds characters that are not allowed.";

// The link it returns, or the message it refuses with.
std::string outcome(const Json& value) {
  try {
    return validate_youtube_url(value);
  } catch (const FailureError& refusal) {
    return refusal.what();
  }
}

std::string repeat(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

TEST(ValidateYoutubeUrl, CleansAndChecksPastedText) {
  const struct {
    Json input;
    std::string expected;
  } cases[] = {
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", "https://www.youtube.com/watch?v=dQw4w9WgXcQ"},
      // Picked out of a sentence; trailing punctuation stripped, other marks kept.
      {"Look at this (https://youtu.be/dQw4w9WgXcQ). Great", "https://youtu.be/dQw4w9WgXcQ"},
      {"https://youtu.be/x?)]},.;", "https://youtu.be/x?"},
      {"https://youtu.be/x!'\"", "https://youtu.be/x!'\""},
      {"youtube.com/watch?v=x).", "https://youtube.com/watch?v=x"},
      // The first link decides, even when only the second is the service's.
      {"first https://youtu.be/a then https://example.com/b", "https://youtu.be/a"},
      {"see https://example.com/b and https://youtu.be/a", FOREIGN},
      {"HTTPS://WWW.YOUTUBE.COM/watch?v=X", "HTTPS://WWW.YOUTUBE.COM/watch?v=X"},
      {"hTtP://youtu.be/a", "hTtP://youtu.be/a"},
      {"https:// youtu.be/a", FOREIGN},  // the scheme must be followed by a non-space
      {"https://", FOREIGN},
      // Unicode white space around and inside.
      {"\u00a0\u3000 https://youtu.be/a\u2028tail", "https://youtu.be/a"},
      {"\t https://youtu.be/a \n", "https://youtu.be/a"},
      // Bare links get a scheme only on the main and short-link domains.
      {"youtube.com/watch?v=x", "https://youtube.com/watch?v=x"},
      {"WWW.YouTube.com/watch?v=x", "https://WWW.YouTube.com/watch?v=x"},
      {"youtu.be/x", "https://youtu.be/x"},
      {"www.youtu.be/x", "https://www.youtu.be/x"},
      {"m.youtube.com/watch?v=x", FOREIGN},
      {"music.youtube.com/watch?v=x", FOREIGN},
      {"youtube-nocookie.com/embed/x", FOREIGN},
      {"youtube.com", FOREIGN},
      {"watch youtube.com/watch?v=x", FOREIGN},
      {"youtube.com/watch?v=a b\tc", "https://youtube.com/watch?v=a b\tc"},  // no http link: kept whole
      // Lengths count code points: a bare link gets 8 more.
      {"youtube.com/" + std::string(2028, 'a'), "https://youtube.com/" + std::string(2028, 'a')},
      {"youtube.com/" + std::string(2029, 'a'), TOO_LONG},
      {"https://youtu.be/" + repeat("é", 2031), "https://youtu.be/" + repeat("é", 2031)},
      {"https://youtu.be/" + std::string(2032, 'a'), TOO_LONG},
      {"https://example.com/" + std::string(2980, 'a'), TOO_LONG},  // length before host
      // Scheme and host.
      {"https://user:secret@YouTube.com:8443/watch?v=x#t=1", "https://user:secret@YouTube.com:8443/watch?v=x#t=1"},
      {"https://music.youtube.com/watch?v=x", "https://music.youtube.com/watch?v=x"},
      {"https://www.youtube-nocookie.com/embed/x", "https://www.youtube-nocookie.com/embed/x"},
      {"https://youtube.com?v=x", "https://youtube.com?v=x"},
      {"https://evil.com@youtube.com/x", "https://evil.com@youtube.com/x"},
      {"https://youtube.com@evil.com/x", FOREIGN},
      {"ftp://youtube.com/x", FOREIGN},
      {"//youtube.com/x", FOREIGN},
      {"https:/youtube.com/x", FOREIGN},
      {"https://gaming.youtube.com/x", FOREIGN},
      {"https://youtube.com./x", FOREIGN},
      {"https://youtube.com.evil.com/x", FOREIGN},
      {"httpſ://youtu.be/a https://youtu.be/b", FOREIGN},  // the long s is an "s": the first link
      {"", FOREIGN},
      {" \u2003 ", FOREIGN},
      // What no URL parser accepts.
      {"https://[::1/x", BRACKETS},
      {"https://youtube.com]/x", BRACKETS},
      {"https://[abc]/x", NOT_IPV6},
      {"https://[127.0.0.1]/x", NOT_IPV6},
      {"https://[::1]/x", FOREIGN},
      {"https://youtube.com\uff0f@evil.com/", SPOOFED},
      {"https://youtu.be\uff1a80/x", SPOOFED},
      {"https://\uff59\uff4f\uff55\uff54\uff55\uff42\uff45.com/", FOREIGN},  // normalises to letters only
      // Not text at all.
      {Json(42), NOT_TEXT},
      {Json(true), NOT_TEXT},
      {Json(), NOT_TEXT},
      {Json::array({"https://youtu.be/a"}), NOT_TEXT},
      {Json::object(), NOT_TEXT},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(to_json_text(test.input).substr(0, 100));
    EXPECT_EQ(outcome(test.input), test.expected);
  }
}

// The link rules as a download and a look-up both apply them: the text
// validated, then refused when the link names many videos or none. "video
// ID" (ID empty when the shape names none) or the refusal.
std::string checked(const std::string& text) {
  try {
    const std::string link = validate_youtube_url(Json(text));
    const LinkShape shape = link_shape(link);
    refuse_unless_video(shape);
    return "video " + shape.video_id;
  } catch (const FailureError& refusal) {
    return refusal.what();
  }
}

TEST(RefuseUnlessVideo, LinksToManyVideosOrNoneAreRefusedAndOneVideoPasses) {
  const std::string MANY(sentences::PLAYLIST.text);
  const std::string NONE(sentences::PASTE_A_LINK.text);
  const struct {
    std::string link;
    std::string expected;
  } cases[] = {
      // Playlists, however the path is spelt.
      {"https://www.youtube.com/playlist?list=PLx", MANY},
      {"https://www.youtube.com/PLAYLIST?list=PLx", MANY},
      {"https://www.youtube.com//playlist?list=PLx", MANY},
      {"https://www.youtube.com/Playlist", MANY},
      {"https://www.youtube.com/watch?list=PLx", MANY},
      {"https://www.youtube.com/watch?v=short&list=PLx", MANY},  // no video to stand for the list
      {"https://www.youtube.com/embed/videoseries?list=PLx", MANY},
      {"https://www.youtube-nocookie.com/embed/VideoSeries?list=PLx", MANY},
      {"https://www.youtube.com/embed/videoseries", MANY},
      {"https://youtu.be/?list=PLx", MANY},
      {"https://music.youtube.com/playlist?list=OLAK5uy_x", MANY},
      {"https://music.youtube.com/browse/VLPLx", MANY},
      // Channels, their bare names and their live streams.
      {"https://www.youtube.com/SomeChannelName", MANY},
      {"youtube.com/SomeChannelName/videos", MANY},
      {"https://www.youtube.com/@SomeChannel", MANY},
      {"https://www.youtube.com//@SomeChannel", MANY},
      {"https://www.youtube.com/channel/UCabc", MANY},
      {"https://www.youtube.com/CHANNEL/UCabc", MANY},
      {"https://www.youtube.com/c/Name", MANY},
      {"https://www.youtube.com/user/Name", MANY},
      {"https://www.youtube.com/embed/live_stream?channel=UCabc", MANY},
      {"https://music.youtube.com/browse/UCabc", MANY},
      {"https://www.youtube.com/WATCH?v=dQw4w9WgXcQ", MANY},  // the engine reads a channel named "WATCH"
      // Feeds, searches, tags and the home page.
      {"https://www.youtube.com/feed/trending", MANY},
      {"https://www.youtube.com/FEED/subscriptions", MANY},
      {"https://www.youtube.com//feed//trending", MANY},
      {"https://www.youtube.com/trending", MANY},
      {"https://www.youtube.com/results?search_query=cats", MANY},
      {"https://www.youtube.com/search?q=cats", MANY},
      {"https://music.youtube.com/search?q=cats", MANY},
      {"https://www.youtube.com/hashtag/cats", MANY},
      {"https://m.youtube.com/HashTag/cats", MANY},
      {"https://www.youtube.com/", MANY},
      {"https://youtube.com?v=short", MANY},
      // One video, a list beside it or not.
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", "video dQw4w9WgXcQ"},
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ&list=PLx&index=2", "video dQw4w9WgXcQ"},
      {"https://www.youtube.com/?v=dQw4w9WgXcQ", "video dQw4w9WgXcQ"},
      {"https://youtu.be/dQw4w9WgXcQ", "video dQw4w9WgXcQ"},
      {"https://youtu.be/dQw4w9WgXcQ?list=PLx", "video dQw4w9WgXcQ"},
      {"youtu.be/dQw4w9WgXcQ", "video dQw4w9WgXcQ"},
      {"https://www.youtube.com/shorts/abcdefghijk", "video abcdefghijk"},
      {"https://www.youtube.com/embed/abcdefghijk?list=PLx", "video abcdefghijk"},
      {"https://www.youtube-nocookie.com/embed/abcdefghijk", "video abcdefghijk"},
      {"https://www.youtube.com/live/abcdefghijk", "video abcdefghijk"},
      {"https://www.youtube.com/v/abcdefghijk", "video abcdefghijk"},
      {"https://music.youtube.com/watch?v=abcdefghijk", "video abcdefghijk"},
      {"https://m.youtube.com/watch?v=abcdefghijk&feature=share", "video abcdefghijk"},
      // The other pages the engine reads "v" on, and doubled slashes.
      {"https://www.youtube.com/watch/?v=dQw4w9WgXcQ", "video dQw4w9WgXcQ"},
      {"https://www.youtube.com/watch_popup?v=dQw4w9WgXcQ", "video dQw4w9WgXcQ"},
      {"https://www.youtube.com/watch.php?v=dQw4w9WgXcQ", "video dQw4w9WgXcQ"},
      {"https://www.youtube.com/movie?v=dQw4w9WgXcQ", "video dQw4w9WgXcQ"},
      {"https://www.youtube.com//watch?v=dQw4w9WgXcQ", "video dQw4w9WgXcQ"},
      {"https://www.youtube.com//shorts/abcdefghijk", "video abcdefghijk"},
      // Shared links: the page their "u" names, percent-encoded or not.
      {"https://www.youtube.com/attribution_link?a=x&u=%2Fwatch%3Fv%3DdQw4w9WgXcQ%26feature%3Dshare",
       "video dQw4w9WgXcQ"},
      {"https://www.youtube.com/attribution_link?a=x&u=/watch?v=dQw4w9WgXcQ&feature=share", "video dQw4w9WgXcQ"},
      {"https://m.youtube.com/attribution_link?u=%2fshorts%2fabcdefghijk", "video abcdefghijk"},
      {"https://www.youtube.com/attribution_link?u=%2Fwatch%3Fv%3DdQw4w9WgXcQ%26list%3DPLx", "video dQw4w9WgXcQ"},
      {"https://www.youtube.com/attribution_link?a=x&u=%2Fplaylist%3Flist%3DPLx", MANY},
      {"https://www.youtube.com/attribution_link?u=/@SomeChannel", MANY},
      {"https://www.youtube.com/attribution_link?u=%2Fwatch%3Flist%3DPLx", MANY},
      {"https://www.youtube.com/attribution_link?a=x&list=PLx", MANY},
      {"https://www.youtube.com/attribution_link?u=/watch?v=short", "video "},
      // Pages under which the engine finds no video (it reads a shared link
      // itself as a channel named "attribution_link").
      {"https://www.youtube.com/watch/dQw4w9WgXcQ", NONE},
      {"https://www.youtube.com/watch/dQw4w9WgXcQ?v=dQw4w9WgXcQ", NONE},
      {"https://m.youtube.com/watch_popup/dQw4w9WgXcQ", NONE},
      {"https://www.youtube.com/movie/dQw4w9WgXcQ/", NONE},
      {"https://www.youtube.com/watch/dQw4w9WgXcQ?list=PLx", MANY},  // the engine reads the list
      {"https://www.youtube.com/attribution_link?a=x", NONE},
      {"https://www.youtube.com/attribution_link?a=x&u=", NONE},
      {"https://www.youtube.com/attribution_link?u=watch%3Fv%3DdQw4w9WgXcQ", NONE},  // not a path
      {"https://www.youtube.com/attribution_link?u=https%3A%2F%2Fevil.com%2Fwatch%3Fv%3DdQw4w9WgXcQ", NONE},
      {"https://www.youtube.com/attribution_link?u=%2Fwatch%3Fv%3DdQw4w9WgXcQ%0A", NONE},
      {"https://www.youtube.com/attribution_link?u=%2Fattribution_link%3Fu%3D%252Fwatch%253Fv%253DdQw4w9WgXcQ",
       NONE},  // a shared link inside one
      {"https://www.youtube.com/attribution_link/x?u=/watch?v=dQw4w9WgXcQ", NONE},
      {"https://www.youtube.com/Attribution_Link?u=/watch?v=dQw4w9WgXcQ", MANY},  // a channel, case and all
      // Video pages without a usable id: the engine says what is wrong.
      {"https://www.youtube.com/watch?v=short", "video "},
      {"https://www.youtube.com/clip/UgkxAbCdEfGh", "video "},
      {"https://youtu.be/playlist", "video "},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.link);
    EXPECT_EQ(checked(test.link), test.expected);
  }
}

// Once an id is known the engine gets the one link it reads as that video
// alone, whatever form named it (lists beside it, hosts it reads as no
// video, pages it reads as a channel); otherwise what the link names.
TEST(LinkShape, TheEngineIsHandedThePlainWatchLinkOfAKnownVideo) {
  const std::string WATCH = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";
  const struct {
    std::string link;
    std::string engine_link;
  } cases[] = {
      {WATCH, WATCH},
      {"https://youtu.be/dQw4w9WgXcQ?t=1", WATCH},
      {"https://www.youtu.be/dQw4w9WgXcQ", WATCH},
      {"https://youtu.be/dQw4w9WgXcQ?list=PLxxxxxxxxxxxxxxxx", WATCH},
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ&list=PLxxxxxxxxxxxxxxxx&index=2", WATCH},
      {"https://www.youtube.com/embed/dQw4w9WgXcQ?list=PLxxxxxxxxxxxxxxxx", WATCH},
      {"https://youtube.com?v=dQw4w9WgXcQ", WATCH},  // the engine reads the home feed
      {"https://user:pw@www.youtube.com:443/watch?v=dQw4w9WgXcQ", WATCH},
      {"https://music.youtube.com/watch?v=dQw4w9WgXcQ&feature=share", WATCH},
      {"https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ", WATCH},
      {"https://www.youtube.com/shorts/dQw4w9WgXcQ", WATCH},
      {"https://www.youtube.com/live/dQw4w9WgXcQ?si=x", WATCH},
      {"https://www.youtube.com//watch?v=dQw4w9WgXcQ", WATCH},
      {"https://www.youtube.com/attribution_link?a=x&u=%2Fwatch%3Fv%3DdQw4w9WgXcQ%26feature%3Dshare", WATCH},
      {"https://www.youtube.com/attribution_link?a=x&u=/watch?v=dQw4w9WgXcQ", WATCH},
      // No id known: the page a shared link names, else the link itself.
      {"https://www.youtube.com/attribution_link?u=%2Fclip%2FUgkxAbCdEfGh", "https://www.youtube.com/clip/UgkxAbCdEfGh"},
      {"https://www.youtube.com/attribution_link?u=%2Fwatch%3Fv%3Dshort", "https://www.youtube.com/watch?v=short"},
      {"https://www.youtube.com/clip/UgkxAbCdEfGh", "https://www.youtube.com/clip/UgkxAbCdEfGh"},
      {"https://www.youtube.com/watch?v=short", "https://www.youtube.com/watch?v=short"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.link);
    EXPECT_EQ(link_shape(test.link).engine_link, test.engine_link);
  }
}

}  // namespace
}  // namespace quorvane
