#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvane {

// Channel releases found older than the engine they were fetched to
// replace, known by the sum of their file: a check that finds one of them
// on the channel again refuses it without fetching it. Kept in the runtime
// folder as "older-releases", one "<sum> <version>" a line, the newest
// last, at most MAX_OLDER_RELEASES of them.
inline constexpr const char* OLDER_RELEASES_FILE = "older-releases";
inline constexpr std::size_t MAX_OLDER_RELEASES = 8;

// The version remembered for the release file whose sum is `sum`; nothing
// when none is (a missing or damaged file remembers nothing).
std::optional<std::string> remembered_older_release(const std::filesystem::path& runtime_folder,
                                                    const std::string& sum);

// Remembers the release file `sum` as `version`, forgetting the oldest
// beyond the limit. The file is replaced atomically through `temporary`, a
// name in the runtime folder that no other writer uses. Throws
// std::system_error when it cannot, leaving the file as it was.
void remember_older_release(const std::filesystem::path& runtime_folder, const std::string& sum,
                            const std::string& version, const std::filesystem::path& temporary);

}  // namespace quorvane
