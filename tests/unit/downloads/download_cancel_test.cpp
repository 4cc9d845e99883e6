// A cancel that races the end of a download, through the cancel route and the
// engine adapter with a stand-in engine that stops at the finish until told.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "api/job_view_json.h"
#include "downloads/downloads.h"
#include "downloads/job_table.h"
#include "engine/child_process_engine.h"
#include "support/test_context.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// Prints a progress record; once GATE/finish exists, writes the finished file
// and its final record; then waits for GATE/exit before it ends.
constexpr const char* GATED_ENGINE = R"SH(#!/bin/sh
for argument; do case "$argument" in home:*) home=${argument#home:};; esac; done
echo 'QVDL {"progress.status": "downloading", "progress.downloaded_bytes": 50, "progress.total_bytes": 100}'
while [ ! -e GATE/finish ]; do sleep 0.02; done
printf media > "$home/Clip [CancelVid01].mp3"
printf 'QVDONE {"id": "CancelVid01", "title": "Clip", "filepath": "%s"}\n' "$home/Clip [CancelVid01].mp3"
while [ ! -e GATE/exit ]; do sleep 0.02; done
)SH";

std::string cancel_request(const std::string& job_id) {
  return "POST /api/jobs/" + job_id + "/cancel HTTP/1.0\r\nHost: localhost\r\nContent-Type: application/json\r\n"
         "Content-Length: 2\r\n\r\n{}";
}

void wait_until(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "timed out";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(DownloadCancel, TakesEffectUntilTheEngineReportsItsFinalFileAndIsRefusedAfter) {
  const struct {
    const char* what;
    bool after_final_record;
    int status;
    const char* body;
    JobStatus end;
  } cases[] = {
      {"while downloading", false, 200, R"({"ok": true})", JobStatus::Cancelled},
      {"after the final record, before the engine ended", true, 409,
       R"({"error": "That download has already finished.", "code": "already-ended"})", JobStatus::Done},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    testing::TestContext context;
    const fs::path gate = context.temp.path() / "gate";
    fs::create_directory(gate);
    std::string script = GATED_ENGINE;
    for (std::size_t at; (at = script.find("GATE")) != std::string::npos;) script.replace(at, 4, gate.string());
    const fs::path program = context.temp.path() / "yt-dlp";
    std::ofstream(program) << script;
    fs::permissions(program, fs::perms::owner_all);
    ChildProcessEngine adapter(context.children, program);
    std::promise<void> reported;
    context.engine.on_download = [&](const std::string& url, const DownloadSettings& settings, const Engine::Hooks& hooks) {
      Engine::Hooks watched = hooks;
      watched.final_file_hook = [&] {
        hooks.final_file_hook();
        reported.set_value();
      };
      return adapter.download(url, settings, watched);
    };

    const std::string id = context.downloads.start_download(
        DownloadRequest{"https://youtu.be/CancelVid01", "CancelVid01", MediaMode::Audio, 192, {"CancelVid01", "Clip", "", ""}});
    wait_until([&] { return context.jobs.copy_job(id)->status == JobStatus::Downloading; });
    if (test.after_final_record) {
      std::ofstream(gate / "finish");
      ASSERT_EQ(reported.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    }
    const auto answer = context.serve(cancel_request(id));
    EXPECT_EQ(answer.status, test.status);
    EXPECT_EQ(answer.body, test.body);
    std::ofstream(gate / "exit");

    const JobRecord ended = context.wait_for_end(id);
    EXPECT_EQ(ended.status, test.end) << to_json_text(to_json(ended));
    const auto history = context.history.read_history();
    if (test.end == JobStatus::Done) {
      EXPECT_EQ(ended.filename, "Clip [CancelVid01].mp3");
      ASSERT_EQ(history.size(), 1u);
      EXPECT_EQ(std::get<HistoryEntry>(history[0]).filename, "Clip [CancelVid01].mp3");
    } else {
      EXPECT_TRUE(history.empty());
      EXPECT_FALSE(fs::exists(context.locations.DOWNLOAD_DIR / "Clip [CancelVid01].mp3"));
    }
  }
}

}  // namespace
}  // namespace quorvane
