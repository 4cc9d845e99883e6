#pragma once
#include <string_view>

namespace quorvane {

class QuorvaneHandler;

// The API's routes, each a few lines between the request and the plain
// function that does the work. GET routes are handed the request path.

// GET /api/health: {"status": "ok", "downloadDirectory": ...}.
void send_health(QuorvaneHandler& handler, std::string_view path);
// GET /api/history: {"items": [...]}.
void send_history(QuorvaneHandler& handler, std::string_view path);
// GET /api/jobs/<id>: the record of the id after the last "/" of `path`,
// matched exactly, or 404 "Download not found.".
void send_job_record(QuorvaneHandler& handler, std::string_view path);
// GET /api/jobs: {"items": [...]}, every job of this run, newest first, with
// what was asked for.
void send_job_list(QuorvaneHandler& handler, std::string_view path);
// GET /api/engine: {"version", "upToDate", "jsRuntime"} of the installed engine.
void send_engine_status(QuorvaneHandler& handler, std::string_view path);
// GET /api/<anything else>: 404 "Not found.".
void send_api_not_found(QuorvaneHandler& handler, std::string_view path);

// POST /api/inspect {"url": ...}: the video's card.
void answer_inspect(QuorvaneHandler& handler);
// POST /api/download: 202 {"jobId": ...}.
void answer_download(QuorvaneHandler& handler);
// POST /api/open-folder: creates DOWNLOAD_DIR and shows it; the body is not read.
void answer_open_folder(QuorvaneHandler& handler);
// POST /api/reveal-file {"filename": ...}: shows a finished file in its folder.
void answer_reveal_file(QuorvaneHandler& handler);
// POST /api/jobs/<id>/cancel: {"ok": true}; 404 for an unknown job, 409 for
// one that has ended. The body is not read.
void answer_cancel(QuorvaneHandler& handler);

}  // namespace quorvane
