// A cancel raced against the engine's MoveFiles step, which puts the finished
// file into the download folder: through the cancel route and the engine
// adapter, with a stand-in engine held at that step until the test lets it go.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "api/job_view_json.h"
#include "downloads/downloads.h"
#include "downloads/job_table.h"
#include "engine/child_process_engine.h"
#include "support/eventually.h"
#include "support/test_context.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// Reads its folders and template, leaves a partial file and a progress
// record; then STEPS, with GATE/<name> files the test creates; then the
// final record. "$home/$name" is the final file.
constexpr const char* STAND_IN = R"SH(#!/bin/sh
previous=
for argument; do
  case "$argument" in home:*) home=${argument#home:};; temp:*) temp=${argument#temp:};; esac
  [ "$previous" = -o ] && template=$argument
  previous=$argument
done
case "$temp" in /*) ;; *) temp=$home/$temp;; esac
name=$(printf '%s' "$template" | sed -e 's/%(title).160B/Clip/' -e 's/%(id)s/MoveVid0001/' -e 's/%(ext)s/mp4/')
printf partial > "$temp/${name%.mp4}.f1.mp4.part"
echo 'QVDL {"progress.status": "downloading", "progress.downloaded_bytes": 50, "progress.total_bytes": 100}'
wait_for() { while [ ! -e "GATE/$1" ]; do sleep 0.02; done; }
moving() { printf 'QVPP {"status": "started", "postprocessor": "MoveFiles"}\n' >&2; }
STEPS
rm -f "$temp/${name%.mp4}.f1.mp4.part"
printf 'QVDONE {"id": "MoveVid0001", "title": "Clip", "filepath": "%s"}\n' "$home/$name"
)SH";

std::string cancel_request(const std::string& job_id) {
  return "POST /api/jobs/" + job_id + "/cancel HTTP/1.0\r\nHost: localhost\r\nContent-Type: application/json\r\n"
         "Content-Length: 2\r\n\r\n{}";
}

std::string with(std::string text, const std::string& field, const std::string& value) {
  for (std::size_t at; (at = text.find(field)) != std::string::npos;) text.replace(at, field.size(), value);
  return text;
}

TEST(MoveFilesCancel, ACancelTakesEffectOnlyWhileItCanAndNeverLeavesAFileUnrecorded) {
  enum class Hold { Downloading, AtTheMoveRecord, FileMovedRecordUnread };
  const struct {
    const char* what;
    const char* steps;  // the stand-in's, between its progress and its final record
    Hold hold;          // where the test cancels
    int status;
    const char* body;
    JobStatus end;
  } cases[] = {
      {"while downloading", "wait_for move; moving; printf media > \"$home/$name\"", Hold::Downloading, 200,
       R"({"ok": true})", JobStatus::Cancelled},
      // The record has been read: the file is going into place, so the cancel is refused and the job ends done.
      {"once the MoveFiles record is read", "moving; wait_for move; printf media > \"$home/$name\"",
       Hold::AtTheMoveRecord, 409,
       R"({"error": "That download has already finished.", "code": "already-ended"})", JobStatus::Done},
      // The engine moved the file before its record was read: the cancel wins and the file goes with the job.
      {"as the file is moved, before its record is read",
       "wait_for move; printf media > \"$home/$name\"; wait_for record; moving", Hold::FileMovedRecordUnread, 200,
       R"({"ok": true})", JobStatus::Cancelled},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    testing::TestContext context;
    const fs::path gate = context.temp.path() / "gate";
    fs::create_directory(gate);
    const fs::path program = context.temp.path() / "yt-dlp";
    std::ofstream(program) << with(with(STAND_IN, "STEPS", test.steps), "GATE", gate.string());
    fs::permissions(program, fs::perms::owner_all);
    ChildProcessEngine adapter(context.children, program);
    context.engine.on_download = [&](const std::string& url, const DownloadSettings& settings,
                                     const Engine::Hooks& hooks) { return adapter.download(url, settings, hooks); };
    // Another quality's partial file of the same video, which no end of this job touches.
    const fs::path partial = context.locations.CACHE_DIR / "temp";
    fs::create_directories(partial);
    std::ofstream(partial / "Clip [MoveVid0001] 720p.f1.mp4.part") << "theirs";

    // Should the test stop early, the stand-in is let go, so that the context can end.
    const struct Release {
      fs::path gate;
      ~Release() {
        std::ofstream(gate / "move");
        std::ofstream(gate / "record");
      }
    } release{gate};
    const std::string id = context.downloads.start_download(
        DownloadRequest{"https://youtu.be/MoveVid0001", "MoveVid0001", MediaMode::Video, 360, {"MoveVid0001", "Clip", "", ""}});
    const fs::path final_file = context.locations.DOWNLOAD_DIR / "Clip [MoveVid0001].mp4";
    const auto job = [&] { return *context.jobs.copy_job(id); };
    if (test.hold == Hold::AtTheMoveRecord) {
      // Said once the worker has taken the record, and not before.
      ASSERT_TRUE(testing::eventually([&] { return job().detail == "Finishing and tagging the file"; }))
          << to_json_text(to_json(job()));
    } else {
      ASSERT_TRUE(testing::eventually([&] { return job().status == JobStatus::Downloading; }));
    }
    ASSERT_TRUE(fs::exists(partial / "Clip [MoveVid0001].f1.mp4.part"));
    if (test.hold == Hold::FileMovedRecordUnread) {
      std::ofstream(gate / "move");
      ASSERT_TRUE(testing::eventually([&] { return fs::exists(final_file); }));
    }
    const auto answer = context.serve(cancel_request(id));
    EXPECT_EQ(answer.status, test.status);
    EXPECT_EQ(answer.body, test.body);
    std::ofstream(gate / "move");
    std::ofstream(gate / "record");

    const JobRecord ended = context.wait_for_end(id);
    EXPECT_EQ(ended.status, test.end) << to_json_text(to_json(ended));
    const auto history = context.history.read_history();
    if (test.end == JobStatus::Done) {
      EXPECT_EQ(ended.filename, "Clip [MoveVid0001].mp4");
      ASSERT_EQ(history.size(), 1u);
      EXPECT_EQ(std::get<HistoryEntry>(history[0]).filename, "Clip [MoveVid0001].mp4");
      EXPECT_TRUE(fs::exists(final_file));
    } else {
      EXPECT_TRUE(history.empty());
      EXPECT_FALSE(fs::exists(final_file));  // no complete file left unrecorded
      EXPECT_FALSE(fs::exists(partial / "Clip [MoveVid0001].f1.mp4.part"));  // cancelled for good
    }
    EXPECT_TRUE(fs::exists(partial / "Clip [MoveVid0001] 720p.f1.mp4.part"));
    // The same download again is a new job that saves under the plain name, not beside a broken copy.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(context.locations.DOWNLOAD_DIR, ignored)) {
      EXPECT_EQ(entry.path().filename(), "Clip [MoveVid0001].mp4");
    }
  }
}

}  // namespace
}  // namespace quorvane
