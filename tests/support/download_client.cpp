/*
 * Drives a running server through its HTTP API as a client would, then inspects the media file it
 * made. The id from starting a download is what the polling needs, and nothing is kept between
 * calls. Unexpected answers are recorded as test failures without stopping the caller.
 */
#include "support/download_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/raw_http.h"
#include "support/server_process.h"

namespace quorvane::testing {

std::string start_download(int port, const std::string& video_id, const std::string& mode, long long quality,
                           const std::string& metadata) {
  // The metadata goes in as raw JSON, so it must be a valid value such as {}; the id and mode are
  // not escaped.
  const auto response = post(port, "/api/download",
                             R"({"url": "https://www.youtube.com/watch?v=)" + video_id + R"(", "mode": ")" + mode +
                                 R"(", "quality": )" + std::to_string(quality) + R"(, "metadata": )" + metadata + "}");
  EXPECT_EQ(response.status, 202) << response.body;
  const Json body = Json::parse(response.body);
  // A refusal without a jobId gives an empty string, after the check above has recorded the
  // failure.
  return body.contains("jobId") ? body["jobId"].get<std::string>() : std::string();
}

std::vector<Json> follow_job(int port, const std::string& job_id) {
  std::vector<Json> states;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < deadline) {
    const Json record = Json::parse(get(port, "/api/jobs/" + job_id).body);
    // Compared only with the last state kept, so a job that returns to an earlier state is listed
    // again.
    if (states.empty() || record != states.back()) states.push_back(record);
    if (record["status"] == "done" || record["status"] == "error" || record["status"] == "cancelled") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return states;
}

Json history_items(int port) { return Json::parse(get(port, "/api/history").body)["items"]; }

Json probe_media(const std::filesystem::path& file) {
  TestProcess ffprobe({"-v", "error", "-show_streams", "-show_format", "-of", "json", file.string()},
                      {{"PATH", "/usr/bin:/bin"}}, "/usr/bin/ffprobe");
  EXPECT_EQ(ffprobe.wait(std::chrono::seconds(30)), 0) << ffprobe.err();
  return Json::parse(ffprobe.out());
}

}  // namespace quorvane::testing
