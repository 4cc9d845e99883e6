#pragma once
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/media_mode.h"

namespace quorvane {

// What a download that ended without its file leaves behind: files under
// its final name in the download folder (a move into place that failed, or
// that a cancel cut short) and its partial files. Each is found by the name
// part the download's files carry (OutputNames::Claim::name_part).

// The names in `folder` that carry `name_part` (files or links): what was
// there before a download's engine ran.
std::set<std::string> names_before(const std::filesystem::path& folder, const std::string& name_part);

// Removes what the download created under a final name: the entries of
// `folder` (files or links, never folders) that carry `name_part` right
// before an extension of `mode` ("Title [id].mp4"), and the file the engine
// reported (a name in `folder`) when it carries `name_part` too, unless
// they are in `before`. Returns the names removed. Never throws.
std::vector<std::string> remove_created_files(const std::filesystem::path& folder, const std::string& name_part,
                                              MediaMode mode, const std::set<std::string>& before,
                                              const std::optional<std::string>& reported = std::nullopt);

// Removes the partial files in `folder` whose names carry `name_part`
// ("Title [id].f1.mp4.part", "Title [id].temp.mp4"); nothing when it is
// empty. Returns the names removed. Never throws.
std::vector<std::string> remove_partial_files(const std::filesystem::path& folder, const std::string& name_part);

// True when a download that failed with `kind` is not continued by trying
// again (the video is restricted, gone, offers no file), so its partial
// files only take space. A network failure, a stall, a refusal, a stop of
// Quorvane and the like are continued: their partial files stay.
bool ends_for_good(FailureKind kind);

// True when a download that failed with `kind` removes its partial files:
// it ended for good, or the disk is full (they hold the space it needs).
bool removes_partial_files(FailureKind kind);

}  // namespace quorvane
