#pragma once
#include <filesystem>
#include <string>

namespace quorvane {

// Shows a start-up failure where someone will read it: the desktop launcher
// passes one that opens a window, since an app started from Finder or a
// launcher entry has nobody reading its output. Called on the main thread
// with the sentence; returns once it has been read (or could not be shown).
using StartupFailureView = void (*)(const std::string& sentence);

// Sets the view every later start-up failure is also shown in. Main thread,
// before anything can fail.
void show_startup_failures_in(StartupFailureView view);

// The sentence in the view, if one is set.
void show_startup_failure(const std::string& sentence);

// Ends start-up: the report on standard error (and in the view), exit status 1.
[[noreturn]] void fail_to_start(const std::string& report);

// Creates `folder` with its missing parents, or ends start-up saying why.
void create_folder_or_fail(const std::filesystem::path& folder);

}  // namespace quorvane
