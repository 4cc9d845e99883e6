#include "engine/engine_output.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvane {
namespace {

TEST(EngineOutput, ReadsMarkedLinesAndIgnoresTheRest) {
  const struct {
    std::string line;
    std::optional<EngineEvent> event;
  } cases[] = {
      {R"(QVDL {"progress.status": "downloading", "progress.downloaded_bytes": 1024, )"
       R"("progress.total_bytes_estimate": 3647420.0, "progress.speed": 524288.5, "progress.eta": 6, "info.format_id": "1"})",
       ProgressEvent{.status = "downloading", .downloaded_bytes = 1024, .total_bytes_estimate = 3647420.0,
                     .speed = 524288.5, .eta = 6, .format_id = "1"}},
      {R"(QVDL {"progress.status": "finished", "progress.downloaded_bytes": 50632, "progress.total_bytes": 50632})",
       ProgressEvent{.status = "finished", .downloaded_bytes = 50632, .total_bytes = 50632}},
      {R"(QVPP {"status": "started", "postprocessor": "Merger"})",
       PostprocessEvent{.status = "started", .postprocessor = "Merger"}},
      {R"(QVDONE {"id": "dQw4w9WgXcQ", "title": "Caf\u00e9"})",
       DoneEvent{EngineResult{.id = "dQw4w9WgXcQ", .title = "Café"}}},
      {R"(QVDL {"progress.status": "downloa)", std::nullopt},  // cut short
      {R"(QVDL ["not", "an", "object"])", std::nullopt},
      {R"(QVDL null)", std::nullopt},
      {R"(qvdl {"progress.status": "finished"})", std::nullopt},
      {R"([download] Destination: x.mp4)", std::nullopt},
      {"", std::nullopt},
      {"QVDONE " + std::string(100000, '{'), std::nullopt},
      {"\xff\xfe QVPP", std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.line.substr(0, 80));
    EXPECT_EQ(parse_engine_line(test.line), test.event);
  }
}

// The engine's fields come from a template: any of them may be missing, null
// or of another kind, and none of that may throw or pass for a value.
TEST(ProgressEvent, KeepsOnlyFieldsOfTheirKind) {
  const struct {
    Json record;
    ProgressEvent event;
  } cases[] = {
      {Json{{"status", "downloading"}, {"downloaded_bytes", 10}, {"total_bytes", 100}, {"speed", 2.5}, {"eta", 0}},
       {.status = "downloading", .downloaded_bytes = 10, .total_bytes = 100, .speed = 2.5, .eta = 0}},
      {Json{{"status", nullptr}, {"downloaded_bytes", nullptr}, {"eta", nullptr}}, {}},
      {Json{{"status", 7}, {"downloaded_bytes", "10"}, {"total_bytes", true}, {"format_id", 137}}, {}},
      {Json{{"speed", Json::array({1})}, {"total_bytes_estimate", Json::object()}}, {}},
      {Json{{"total_bytes_estimate", 1e12}, {"unknown", "kept out"}}, {.status = "", .total_bytes_estimate = 1e12}},
      {Json::array({"status", "finished"}), {}},
      {Json("finished"), {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(to_json_text(test.record));
    EXPECT_EQ(ProgressEvent::from_json(test.record), test.event);
  }
  EXPECT_EQ(PostprocessEvent::from_json(Json{{"status", "started"}, {"postprocessor", nullptr}}),
            (PostprocessEvent{.status = "started"}));
  EXPECT_EQ(PostprocessEvent::from_json(Json::array()), PostprocessEvent{});
}

// A prefixed line reads as the same line without its prefixes, and the
// later of two fields with one name wins.
TEST(ProgressEvent, ReadsFieldsWithOrWithoutTheirPrefix) {
  EXPECT_EQ(ProgressEvent::from_json(Json{{"progress.status", "downloading"}, {"info.format_id", "137"},
                                          {"progress.downloaded_bytes", 5}, {"downloaded_bytes", 6}}),
            (ProgressEvent{.status = "downloading", .downloaded_bytes = 6, .format_id = "137"}));
  EXPECT_EQ(ProgressEvent::from_json(Json{{"progress.eta", 3}, {"eta", "soon"}}), ProgressEvent{});
}

// The final record as the worker reads it: what counts as left out stays empty.
TEST(EngineResult, ReadsTheFinalRecord) {
  const struct {
    Json record;
    EngineResult result;
  } cases[] = {
      {Json{{"id", "DashVideo01"}, {"title", "T"}, {"filepath", "/d/T [DashVideo01].mp4"}},
       {.id = "DashVideo01", .title = "T", .file = "/d/T [DashVideo01].mp4"}},
      {Json{{"id", nullptr}, {"title", ""}, {"filepath", false}}, {}},
      {Json{{"title", 1984}, {"filepath", 0}}, {.title = "1984"}},
      {Json::array({"id", "x"}), {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(to_json_text(test.record));
    EXPECT_EQ(EngineResult::from_json(test.record), test.result);
  }
}

TEST(ProgressEvent, KnownTotalIsTheTotalElseTheEstimate) {
  const struct {
    std::optional<double> total, estimate;
    double known;
  } cases[] = {
      {100, 80, 100}, {std::nullopt, 80, 80}, {0, 80, 80}, {std::nullopt, std::nullopt, 0}, {0, std::nullopt, 0},
  };
  for (const auto& test : cases) {
    EXPECT_EQ((ProgressEvent{.total_bytes = test.total, .total_bytes_estimate = test.estimate}.known_total()),
              test.known);
  }
}

TEST(ParseEngineJson, ReadsNonFiniteNumbersAsNull) {
  EXPECT_EQ(to_json_text(parse_engine_json(R"({"a": NaN, "b": [Infinity, -Infinity], "c": "NaN"})")),
            R"({"a": null, "b": [null, null], "c": "NaN"})");
  EXPECT_TRUE(parse_engine_json("not json").is_discarded());
}

}  // namespace
}  // namespace quorvane
