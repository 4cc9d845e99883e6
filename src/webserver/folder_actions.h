#pragma once

namespace quorvane {

class QuorvaneHandler;

// POST /api/open-folder: creates DOWNLOAD_DIR and shows it; the body is not read.
void answer_open_folder(QuorvaneHandler& handler);

// POST /api/reveal-file {"filename": "..."}: shows a finished file in its
// folder. Any unsuitable name is refused with "The finished file could not be
// found."; the folder is never created here.
void answer_reveal_file(QuorvaneHandler& handler);

}  // namespace quorvane
