#pragma once
#include "api/exchange.h"
#include "api/services.h"

namespace quorvane {

// The routes about the finished files: where they are saved, showing and
// opening one, and the history's entries. Each a route of the table.

// GET /api/health: {"status": "ok", "downloadDirectory": the folder in use}.
Response health_route(const Request&, Services& services);
// POST /api/download-folder {"folder": "/abs/path"}: the folder later
// downloads save into, kept in the settings; "" or null for the default.
// Answers {"ok": true, "downloadDirectory": the folder in use}.
Response choose_download_folder_route(const Request& request, Services& services);
// POST /api/open-folder: shows the folder in use.
Response open_folder_route(const Request&, Services& services);
// POST /api/reveal-file and /api/open-file {"filename": ...}: the file of
// that name in the folder its history entry records.
Response reveal_file_route(const Request& request, Services& services);
Response open_file_route(const Request& request, Services& services);
// POST /api/history/remove {"filename": ...} and /api/history/clear: the
// entries go, the files stay. An entry gone already is no failure.
Response remove_history_route(const Request& request, Services& services);
Response clear_history_route(const Request&, Services& services);

}  // namespace quorvane
