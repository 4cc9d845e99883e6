/*
 * Resolves symbolic links one component at a time and keeps names that do not exist, so a path can
 * be resolved before it is created. resolve_path starts at the root, resolve_inside at a place
 * below an open folder; both queue the components, walk moves them onto a resolved list, and join
 * makes a path of that list. The answer holds for the file system as it was during the walk.
 * is_within compares names alone, so links and ".." must be resolved beforehand.
 */
#include "common/path_resolution.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <optional>
#include <vector>

namespace quorvane {
namespace {

constexpr int MAX_LINKS_FOLLOWED = 40;  // as the kernel allows, before ELOOP

// Empty parts are kept, since walk skips them: "/a//b" gives "", "a", "", "b". With at_front the
// parts go ahead of what is pending, in their own order.
void push_components(std::deque<std::string>& pending, const std::string& path, bool at_front) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  if (at_front) {
    pending.insert(pending.begin(), parts.begin(), parts.end());
  } else {
    pending.insert(pending.end(), parts.begin(), parts.end());
  }
}

// An absolute path from the root, or one relative to the walk's folder.
std::string join(const std::vector<std::string>& components, bool absolute) {
  std::string out;
  for (const std::string& component : components) out += (absolute || !out.empty() ? "/" : "") + component;
  return out.empty() ? (absolute ? "/" : ".") : out;
}

// Where the components lie: below the file system's root, or below an open
// folder that the walk may not leave.
struct Walk {
  int folder = AT_FDCWD;
  bool contained = false;  // no ".." above `folder`, no absolute link
};

// Resolves `pending` onto the components already `resolved`, as
// resolve_path describes.
std::optional<std::vector<std::string>> walk(std::vector<std::string> resolved, std::deque<std::string> pending,
                                             const Walk& how) {
  int links_followed = 0;
  while (!pending.empty()) {
    const std::string component = std::move(pending.front());
    pending.pop_front();
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      // Links before this point are already replaced by their targets, so dropping the last
      // component reaches the real parent. At the file system's root ".." stays there.
      if (!resolved.empty()) {
        resolved.pop_back();
      } else if (how.contained) {
        return std::nullopt;
      }
      continue;
    }
    if (component.size() > NAME_MAX) return std::nullopt;
    resolved.push_back(component);
    const std::string candidate = join(resolved, !how.contained);
    struct stat info {};
    // NOFOLLOW examines the link itself. When not contained the candidate is absolute, and the
    // folder descriptor is ignored.
    if (::fstatat(how.folder, candidate.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENAMETOOLONG || errno == ELOOP) return std::nullopt;
      continue;  // missing, or not examinable: kept as written
    }
    if (!S_ISLNK(info.st_mode)) continue;
    // Counted over the whole walk: links that point at each other would otherwise refill the queue
    // without end.
    if (++links_followed > MAX_LINKS_FOLLOWED) return std::nullopt;
    // Some file systems, such as Linux's /proc, report size 0 for a link, hence the PATH_MAX
    // fallback.
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX), '\0');
    const ssize_t length = ::readlinkat(how.folder, candidate.c_str(), target.data(), target.size());
    if (length < 0) return std::nullopt;
    target.resize(static_cast<std::size_t>(length));
    resolved.pop_back();  // the link's folder is what a relative target counts from
    if (target.starts_with('/')) {
      if (how.contained) return std::nullopt;
      resolved.clear();
    }
    // The target may itself hold links or "..", so it passes through the same checks before the
    // rest. For /a/l pointing to ../x with "c" pending, resolved is back to /a, the queue becomes
    // "..", "x", "c", and the result is /x/c.
    push_components(pending, target, true);
  }
  return resolved;
}

}  // namespace

std::optional<std::filesystem::path> resolve_path(const std::string& path) {
  // System calls stop at a NUL, so they would examine a shorter name than the one returned.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  std::deque<std::string> pending;
  push_components(pending, path, false);
  const auto resolved = walk({}, std::move(pending), Walk{});
  if (!resolved) return std::nullopt;
  return std::filesystem::path(join(*resolved, true));
}

std::optional<std::filesystem::path> resolve_inside(int folder, const std::filesystem::path& from,
                                                    const std::string& path) {
  if (path.find('\0') != std::string::npos || path.starts_with('/')) return std::nullopt;
  std::vector<std::string> start;
  // `from` must already be free of links and "..": its components count as resolved and are not
  // looked up on their own. A leading slash is dropped, which places it below `folder`.
  for (const auto& component : from.relative_path()) {
    if (!component.empty() && component != ".") start.push_back(component.string());
  }
  std::deque<std::string> pending;
  push_components(pending, path, false);
  const auto resolved = walk(std::move(start), std::move(pending), Walk{.folder = folder, .contained = true});
  if (!resolved) return std::nullopt;
  return std::filesystem::path(join(*resolved, false));
}

// Compares whole components, so /a/bc is not within /a/b, while a folder is within itself.
// `folder` should have no trailing slash, which would add an empty component to match.
bool is_within(const std::filesystem::path& target, const std::filesystem::path& folder) {
  auto t = target.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++t) {
    if (t == target.end() || t->native() != f->native()) return false;
  }
  return true;
}

}  // namespace quorvane
