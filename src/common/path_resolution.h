#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace quorvane {

// Turns an absolute path into one with every symbolic link, "." and ".."
// resolved, component by component from the left: "" and "." are dropped,
// ".." steps to the parent of what is resolved so far, a link is replaced by
// its target (a relative one counts from the link's folder), and a component
// that does not exist is kept as written while the ones after it are
// resolved the same way. Unlike weakly_canonical, links after a missing
// component are still followed, so "/missing/../link-out" cannot escape.
// Nothing for a path that cannot be resolved: a NUL, a loop of links, a name
// too long for the file system.
std::optional<std::filesystem::path> resolve_path(const std::string& path);

// The same inside one open `folder` alone: `path` is read from its subfolder
// `from` (a relative path reached without links), and links are looked up
// below `folder`. Nothing, besides the cases above, when a ".." would climb
// above `folder` or a link is absolute: so the folder's own name and place
// play no part. The answer is relative to `folder`.
std::optional<std::filesystem::path> resolve_inside(int folder, const std::filesystem::path& from,
                                                    const std::string& path);

// True when `target` is `folder` or lies below it, comparing whole components
// as exact text (both already resolved).
bool is_within(const std::filesystem::path& target, const std::filesystem::path& folder);

}  // namespace quorvane
