#include "lookup/inspection.h"

#include <gtest/gtest.h>

#include <fstream>

#include "api/video_card_json.h"
#include "common/failure.h"
#include "engine/engine.h"
#include "engine/error_wording.h"
#include "lookup/format_facts.h"
#include "lookup/lookup_records.h"
#include "lookup/lookup_turns.h"
#include "lookup/qualities.h"
#include "support/temp_folder.h"

namespace quorvane {
namespace {

// An info record from the engine stand-in's fixtures.
Json fixture(const std::string& video_id) {
  std::ifstream in(std::string(QUORVANE_ENGINE_FIXTURES) + "/" + video_id + ".json");
  return Json::parse(in);
}

Json inspect_fixture(const std::string& video_id) {
  return to_json(build_inspection(fixture(video_id), "https://youtu.be/" + video_id));
}

std::vector<long long> heights(const Json& result) {
  std::vector<long long> values;
  for (const Json& option : result["videoQualities"]) values.push_back(option["value"].get<long long>());
  return values;
}

TEST(Inspection, BuildsTheCardWithKeysInOrder) {
  const Json result = inspect_fixture("dQw4w9WgXcQ");
  EXPECT_EQ(to_json_text(result),
            R"j({"id": "dQw4w9WgXcQ", "title": "Café Ünïcode — Never Gonna Give You Up (Official Video)", )j"
            R"j("channel": "Rick Astley", "durationText": "3:32", "viewCount": 1500000000, )j"
            R"j("thumbnail": "https://i.ytimg.com/vi/dQw4w9WgXcQ/maxresdefault.jpg", )j"
            R"j("webpageUrl": "https://www.youtube.com/watch?v=dQw4w9WgXcQ", "videoQualities": [)j"
            // Sizes: the H.264 picture plus the AAC sound (exact or approximate); null when unknown.
            R"j({"value": 1080, "label": "1080p", "detail": "Full HD", "size": 83433000, "playsEverywhere": true}, )j"
            R"j({"value": 720, "label": "720p", "detail": "HD", "size": 48433000, "playsEverywhere": true}, )j"
            R"j({"value": 480, "label": "480p", "detail": "Standard", "size": null, "playsEverywhere": true}, )j"
            R"j({"value": 360, "label": "360p", "detail": "Standard", "size": null, "playsEverywhere": true}, )j"
            R"j({"value": 240, "label": "240p", "detail": "Standard", "size": null, "playsEverywhere": true}], "audioQualities": [)j"
            // MP3 sizes from the duration (212 s) and the bitrate.
            R"j({"value": 320, "label": "320 kbps", "detail": "Maximum MP3", "size": 8480000, "playsEverywhere": true}, )j"
            R"j({"value": 256, "label": "256 kbps", "detail": "High quality", "size": 6784000, "playsEverywhere": true}, )j"
            R"j({"value": 192, "label": "192 kbps", "detail": "Balanced", "size": 5088000, "playsEverywhere": true}, )j"
            R"j({"value": 128, "label": "128 kbps", "detail": "Smaller file", "size": 3392000, "playsEverywhere": true}], )j"
            R"j("url": "https://youtu.be/dQw4w9WgXcQ"})j");
}

TEST(Inspection, OffersPreferredHeightsOrAFallbackOfSix) {
  const struct {
    const char* video_id;
    std::vector<long long> heights;
  } cases[] = {
      {"AllHeights1", {4320, 2160, 1440, 1080, 720, 480, 360}},  // 240 cut: seven at most
      {"Mixed108801", {1080, 720}},                              // 1088 ignored, 1080.0 is 1080
      {"OddHeights1", {1088, 816, 544, 408, 272, 204}},          // none preferred: six highest
      {"AudioOnly01", {}},                                       // "none", null and absent codecs
      {"EmptyCodec1", {480}},                                    // "" is a codec; 719.9 is 719
      {"NoMetadata1", {}},
      {"WideFilm001", {800, 534, 356, 266, 178, 106}},  // 1920×800 and its smaller copies
      {"ShortVert01", {1080, 720, 480, 360, 240}},        // 1080×1920: by the shorter side
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.video_id);
    const Json result = inspect_fixture(test.video_id);
    EXPECT_EQ(heights(result), test.heights);
    EXPECT_EQ(result["audioQualities"].size(), 4u);
  }
  const Json odd = inspect_fixture("OddHeights1")["videoQualities"];
  EXPECT_EQ(odd[0]["label"], "1080p");
  EXPECT_EQ(odd[1]["detail"], "HD");
  EXPECT_EQ(odd[2]["label"], "544p");
  const Json vertical = inspect_fixture("ShortVert01")["videoQualities"];
  EXPECT_EQ(vertical[0], (Json{{"value", 1080}, {"label", "1080p"}, {"detail", "Full HD"}, {"size", nullptr},
                               {"playsEverywhere", true}}));
}

TEST(Inspection, OffersOnlyHeightsADownloadMayAskFor) {
  const auto offered = [](Json formats) {
    return heights(to_json(build_inspection(Json{{"formats", std::move(formats)}}, "u")));
  };
  const auto format = [](Json width, Json height) {
    return Json{{"vcodec", "avc1"}, {"width", std::move(width)}, {"height", std::move(height)}};
  };
  // Beyond 8K, zero and negative heights are no quality; a width that is no number is ignored.
  EXPECT_EQ(offered({format(15360, 8641), format(100, 0), format(100, -5), format("wide", 900)}),
            (std::vector<long long>{900}));
  EXPECT_EQ(offered({format(8640, 15360), format(nullptr, 1080), format(1080, 1080)}),
            (std::vector<long long>{1080}));  // a square picture is its height
  EXPECT_EQ(offered(Json::array({format(4320, 7680)})), (std::vector<long long>{4320}));
}

TEST(FormatFacts, EstimatesTheSizeOfWhatTheDownloadTakes) {
  const auto picture = [](int width, int height, const char* vcodec, Json bytes, const char* acodec = "none") {
    return Json{{"width", width}, {"height", height}, {"vcodec", vcodec}, {"acodec", acodec}, {"filesize", bytes}};
  };
  const auto sound = [](const char* acodec, double abr, Json bytes) {
    return Json{{"vcodec", "none"}, {"acodec", acodec}, {"abr", abr}, {"filesize_approx", bytes}};
  };
  const struct {
    const char* what;
    Json formats;
    long long size;
    std::optional<long long> bytes;
  } cases[] = {
      {"picture plus AAC sound", {picture(1280, 720, "avc1", 1000), sound("opus", 160, 99), sound("mp4a.40.2", 128, 50)}, 720, 1050},
      {"H.264 before a larger VP9", {picture(1280, 720, "avc1", 1000), picture(1280, 720, "vp09", 5000), sound("mp4a", 128, 50)}, 720, 1050},
      {"a vertical picture by its width", {picture(720, 1280, "avc1", 700), sound("mp4a", 128, 50)}, 720, 750},
      {"picture with sound: nothing added", Json::array({picture(640, 360, "avc1", 300, "mp4a")}), 360, 300},
      {"picture only before picture with sound", {picture(640, 360, "avc1", 300, "mp4a"), picture(640, 360, "avc1", 200), sound("mp4a", 128, 50)}, 360, 250},
      {"no sound format at all", Json::array({picture(640, 360, "avc1", 200)}), 360, 200},
      {"the sound's size unknown", {picture(640, 360, "avc1", 200), sound("mp4a", 128, nullptr)}, 360, std::nullopt},
      {"the picture's size unknown", {picture(640, 360, "avc1", nullptr), sound("mp4a", 128, 50)}, 360, std::nullopt},
      {"no picture at that size", Json::array({picture(640, 360, "avc1", 200)}), 480, std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(video_download_bytes(test.formats, test.size), test.bytes);
  }
  EXPECT_EQ(audio_download_bytes(212.9, 128), 212 * 128 * 1000 / 8);
  EXPECT_EQ(audio_download_bytes(Json(), 128), std::nullopt);
  EXPECT_EQ(audio_download_bytes(0, 128), std::nullopt);
  EXPECT_EQ(audio_download_bytes("212", 128), std::nullopt);
}

TEST(FormatFacts, MarksPicturesThatOnlyVp9OrAv1Carry) {
  const auto picture = [](int width, int height, Json vcodec) {
    return Json{{"width", width}, {"height", height}, {"vcodec", std::move(vcodec)}, {"acodec", "none"}};
  };
  const struct {
    const char* what;
    Json formats;
    long long size;
    bool plays_everywhere;
  } cases[] = {
      {"VP9 only", Json::array({picture(3840, 2160, "vp09.00.51.08")}), 2160, false},
      {"VP9 and AV1", {picture(2560, 1440, "vp9"), picture(2560, 1440, "av01.0.12M.08")}, 1440, false},
      {"H.264 beside VP9: the download takes H.264", {picture(1920, 1080, "vp09"), picture(1920, 1080, "avc1.640028")}, 1080, true},
      {"VP9 at another size does not count", {picture(3840, 2160, "vp9"), picture(1920, 1080, "avc1")}, 1080, true},
      {"a vertical picture by its width", {picture(1080, 1920, "av01"), picture(720, 1280, "avc1")}, 1080, false},
      {"an unknown codec is not marked", Json::array({picture(3840, 2160, "hev1")}), 2160, true},
      {"an empty codec is not marked", Json::array({picture(3840, 2160, "")}), 2160, true},
      {"no formats", Json(), 2160, true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(plays_everywhere(test.formats, test.size), test.plays_everywhere);
  }
}

TEST(Inspection, TheCardMarksQualitiesAbove1080pThatQuickTimeCannotPlay) {
  const Json card = inspect_fixture("HighCodec01");
  std::vector<std::pair<long long, bool>> marks;
  for (const Json& option : card["videoQualities"]) marks.emplace_back(option["value"], option["playsEverywhere"]);
  EXPECT_EQ(marks, (std::vector<std::pair<long long, bool>>{
                       {2160, false}, {1440, false}, {1080, true}, {720, true}, {480, true}, {360, true}, {240, true}}));
  for (const Json& option : card["audioQualities"]) EXPECT_EQ(option["playsEverywhere"], true);
  // The card read back keeps the marks (the page may be handed a card kept earlier).
  EXPECT_EQ(to_json(video_card_from_json(card)), card);
}

// An engine whose look-up fails with `message`, or answers `record`.
struct LookupEngine : Engine {
  std::string message;
  int look_ups = 0;
  Json look_up(const std::string&, const LookupSettings&) override {
    ++look_ups;
    throw EngineError(message);
  }
  std::optional<EngineResult> download(const std::string&, const DownloadSettings&, const Hooks&) override {
    return {};
  }
};

TEST(Inspection, RefusesListLinksWithoutAskingAndPremieresAsLive) {
  const TempFolder temp;
  LookupRecords records(temp.path() / "records");
  LookupTurns turns;
  LookupEngine engine;
  engine.message = "ERROR: [youtube] AbCdEfGhIjK: Premieres in 8 hours";
  for (const char* link : {"https://www.youtube.com/playlist?list=PLx", "https://www.youtube.com/@Channel"}) {
    try {
      inspect_video(link, link_shape(link), engine, records, turns);
      ADD_FAILURE() << link;
    } catch (const FailureError& refusal) {
      EXPECT_STREQ(refusal.what(), "Paste a link to one video rather than a playlist.");
    }
  }
  EXPECT_EQ(engine.look_ups, 0);
  try {
    inspect_video("https://youtu.be/AbCdEfGhIjK", link_shape("https://youtu.be/AbCdEfGhIjK"), engine, records, turns);
    ADD_FAILURE() << "no refusal";
  } catch (const FailureError& refusal) {
    EXPECT_STREQ(refusal.what(), "Live and upcoming streams are not supported yet.");
  }
  engine.message = "ERROR: [youtube] AbCdEfGhIjK: Private video";
  EXPECT_THROW(inspect_video("https://youtu.be/AbCdEfGhIjK", link_shape("https://youtu.be/AbCdEfGhIjK"), engine, records, turns), std::runtime_error);
  try {
    inspect_video("https://youtu.be/AbCdEfGhIjK", link_shape("https://youtu.be/AbCdEfGhIjK"), engine, records, turns);
  } catch (const FailureError&) {
    ADD_FAILURE() << "a private video is no refusal";
  } catch (const std::runtime_error&) {
  }
}

TEST(Inspection, KeepsOnlyARecordOfTheVideoTheLinkNames) {
  struct CountingEngine : Engine {
    Json record;
    Json look_up(const std::string&, const LookupSettings&) override { return record; }
    std::optional<EngineResult> download(const std::string&, const DownloadSettings&, const Hooks&) override {
    return {};
  }
  } engine;
  engine.record = fixture("dQw4w9WgXcQ");
  const TempFolder temp;
  LookupRecords records(temp.path() / "records");
  LookupTurns turns;
  const std::string link = "https://youtu.be/dQw4w9WgXcQ";
  const VideoCard card = inspect_video(link, link_shape(link), engine, records, turns);
  EXPECT_EQ(card.url, link);
  EXPECT_TRUE(records.record_file("dQw4w9WgXcQ"));
  EXPECT_EQ(records.known_card("dQw4w9WgXcQ"), card);

  engine.record["id"] = "SomeOther01";
  const std::string other = "https://youtu.be/AbCdEfGhIjK";
  inspect_video(other, link_shape(other), engine, records, turns);
  EXPECT_FALSE(records.record_file("AbCdEfGhIjK"));
}

TEST(Inspection, FillsDefaultsAndChoosesTheThumbnail) {
  const Json bare = inspect_fixture("NoMetadata1");
  const std::string start =
      R"({"id": "NoMetadata1", "title": "Untitled video", "channel": "YouTube", "durationText": "0:00", )"
      R"("viewCount": null, "thumbnail": "", "webpageUrl": "https://youtu.be/NoMetadata1", )";
  EXPECT_EQ(to_json_text(bare).substr(0, start.size()), start);

  const Json uploader = inspect_fixture("UploaderOnl");
  EXPECT_EQ(uploader["channel"], "Uploader Name");
  EXPECT_EQ(uploader["viewCount"], 0);
  EXPECT_EQ(uploader["durationText"], "1:01:01");
  EXPECT_EQ(uploader["thumbnail"], "https://i.ytimg.com/first.jpg");  // no sizes: the first
  EXPECT_EQ(uploader["webpageUrl"], "https://youtu.be/UploaderOnl");

  const Json same_area = inspect_fixture("SameArea001");
  EXPECT_EQ(same_area["thumbnail"], "https://i.ytimg.com/wide.jpg");  // the earlier of equals
  EXPECT_EQ(same_area["channel"], "Test Uploader");                  // "" counts as missing

  const Json none = inspect_fixture("NoThumbs001");
  EXPECT_EQ(none["thumbnail"], "");
  EXPECT_EQ(none["title"], "Untitled video");
  EXPECT_EQ(none["durationText"], "0:00");

  Json only_fallback = fixture("NoThumbs001");
  only_fallback["thumbnail"] = "https://i.ytimg.com/only.jpg";
  only_fallback["thumbnails"] = Json::array();
  EXPECT_EQ(build_inspection(only_fallback, "u").thumbnail, "https://i.ytimg.com/only.jpg");
  Json numeric_id = fixture("NoThumbs001");
  numeric_id["id"] = 12345;
  EXPECT_EQ(build_inspection(numeric_id, "u").id, "12345");
}

TEST(Inspection, RefusesPlaylistsFirstThenLiveStreams) {
  const std::string playlist = "Paste a link to one video rather than a playlist.";
  const std::string live = "Live and upcoming streams are not supported yet.";
  const struct {
    Json info;
    std::string refusal;
  } cases[] = {
      {fixture("PlaylistLst"), playlist},  // also marked live: the playlist wins
      {Json(), playlist},
      {Json::array(), playlist},
      {fixture("LiveNow0001"), live},
      {fixture("Upcoming001"), live},
      {Json{{"is_live", "yes"}}, live},
      {fixture("WasLive0001"), ""},
      {Json{{"is_live", false}, {"live_status", "post_live"}}, ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(to_json_text(test.info).substr(0, 60));
    try {
      build_inspection(test.info, "https://youtu.be/x");
      EXPECT_EQ(test.refusal, "");
    } catch (const FailureError& refusal) {
      EXPECT_EQ(refusal.what(), test.refusal);
    }
  }
}

TEST(FormatDuration, WritesHoursMinutesAndSeconds) {
  const struct {
    Json seconds;
    std::string text;
  } cases[] = {
      {0, "0:00"},        {Json(), "0:00"},   {5, "0:05"},          {65, "1:05"},
      {599.9, "9:59"},    {3600, "1:00:00"},  {3661, "1:01:01"},    {360000, "100:00:00"},
      {-30, "0:00"},      {-0.5, "0:00"},     {"12.5", ""},         {" 75 ", "1:15"},
      {"+61", "1:01"},    {"", "0:00"},       {"abc", ""},          {false, "0:00"},
      {true, "0:01"},     {Json::array(), "0:00"}, {Json::array({1}), ""}, {Json{{"a", 1}}, ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(to_json_text(test.seconds));
    EXPECT_EQ(format_duration(test.seconds), test.text);
  }
}

TEST(VideoQualityLabel, NamesHeightsByBand) {
  const struct {
    long long height;
    std::string label, detail;
  } cases[] = {
      {4320, "8K", "4320p · Ultra HD"}, {4500, "8K", "4500p · Ultra HD"}, {2160, "4K", "2160p · Ultra HD"},
      {1440, "1440p", "Quad HD"},       {2000, "2000p", "Quad HD"},       {1200, "1080p", "Full HD"},
      {1080, "1080p", "Full HD"},       {816, "720p", "HD"},              {720, "720p", "HD"},
      {544, "544p", "Standard"},        {360, "360p", "Standard"},        {144, "144p", "Standard"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.height);
    EXPECT_EQ(video_quality_label(test.height), std::make_pair(test.label, test.detail));
  }
}

}  // namespace
}  // namespace quorvane
