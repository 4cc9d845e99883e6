#include "links/playlist_link.h"

#include <gtest/gtest.h>

#include <string>

#include "common/failure.h"
#include "links/link_shape.h"
#include "links/link_validation.h"

namespace quorvane {
namespace {

// A link as /api/playlist reads it: validated, shaped, then its list.
PlaylistLink list_of(const std::string& pasted) { return playlist_link(link_shape(validate_youtube_url(pasted))); }

TEST(PlaylistLink, NamesTheListOfPlaylistPagesAndOfVideosInAList) {
  const struct {
    const char* link;
    const char* list_id;
  } cases[] = {
      {"https://www.youtube.com/playlist?list=PLabc_-123", "PLabc_-123"},
      {"youtube.com/playlist?list=PLabc&si=share", "PLabc"},
      {"https://m.youtube.com/playlist?feature=x&list=UUchannel", "UUchannel"},
      {"https://music.youtube.com/playlist?list=OLAK5uy_album", "OLAK5uy_album"},
      {"https://www.youtube.com/watch?v=abcdefghijk&list=PLbeside&index=3", "PLbeside"},
      {"https://youtu.be/abcdefghijk?list=PLshort", "PLshort"},
      {"https://www.youtube.com/embed/videoseries?list=PLplayer", "PLplayer"},
      {"https://www.youtube.com/attribution_link?a=x&u=%2Fplaylist%3Flist%3DPLshared", "PLshared"},
      {"Look at this: https://www.youtube.com/playlist?list=PLtext.", "PLtext"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.link);
    const PlaylistLink list = list_of(test.link);
    EXPECT_EQ(list.list_id, test.list_id);
    // The list's own page, whatever named it: a watch link would take the engine to the video's page.
    EXPECT_EQ(list.engine_link, std::string("https://www.youtube.com/playlist?list=") + test.list_id);
  }
}

TEST(PlaylistLink, RefusesMixesAndLinksThatNameNoList) {
  const struct {
    const char* link;
    FailureKind kind;
  } cases[] = {
      {"https://www.youtube.com/watch?v=abcdefghijk&list=RDabcdefghijk&start_radio=1", FailureKind::Mix},
      {"https://www.youtube.com/playlist?list=RDCLAK5uy_music", FailureKind::Mix},
      {"https://www.youtube.com/watch?v=abcdefghijk&list=RDMM", FailureKind::Mix},
      {"https://www.youtube.com/watch?v=abcdefghijk", FailureKind::InvalidLink},
      {"https://www.youtube.com/@SomeChannel/videos", FailureKind::InvalidLink},
      {"https://www.youtube.com/results?search_query=cats", FailureKind::InvalidLink},
      {"https://www.youtube.com/feed/trending", FailureKind::InvalidLink},
      {"https://www.youtube.com/playlist?list=", FailureKind::InvalidLink},
      {"https://www.youtube.com/playlist?list=P", FailureKind::InvalidLink},
      // Engine arguments come from the id: nothing else passes.
      {"https://www.youtube.com/playlist?list=PL%20x", FailureKind::InvalidLink},
      {"https://www.youtube.com/playlist?list=PL;rm", FailureKind::InvalidLink},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.link);
    try {
      list_of(test.link);
      ADD_FAILURE() << "accepted";
    } catch (const FailureError& failure) {
      EXPECT_EQ(failure.kind(), test.kind);
    }
  }
  EXPECT_THROW(list_of("https://www.youtube.com/playlist?list=PL" + std::string(63, 'x')), FailureError);
  EXPECT_NO_THROW(list_of("https://www.youtube.com/playlist?list=PL" + std::string(62, 'x')));
}

TEST(PlaylistLink, OffersTheListBesideAVideoButNeverAMix) {
  const struct {
    const char* link;
    const char* offered;  // "" for none
  } cases[] = {
      {"https://www.youtube.com/watch?v=abcdefghijk&list=PLbeside", "PLbeside"},
      {"https://youtu.be/abcdefghijk?list=PLshort", "PLshort"},
      {"https://www.youtube.com/watch?v=abcdefghijk&list=RDabcdefghijk", ""},
      {"https://www.youtube.com/watch?v=abcdefghijk", ""},
      {"https://www.youtube.com/playlist?list=PLalone", ""},  // no video: not beside one
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.link);
    const auto offered = list_beside_video(link_shape(validate_youtube_url(test.link)));
    EXPECT_EQ(offered ? offered->list_id : "", test.offered);
  }
}

}  // namespace
}  // namespace quorvane
