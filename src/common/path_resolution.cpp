#include "common/path_resolution.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

namespace quorvane {
namespace {

constexpr int MAX_LINKS_FOLLOWED = 40;  // as the kernel allows, before ELOOP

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

std::string join(const std::vector<std::string>& components) {
  std::string out;
  for (const std::string& component : components) out += "/" + component;
  return out.empty() ? "/" : out;
}

}  // namespace

std::optional<std::filesystem::path> resolve_path(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  std::vector<std::string> resolved;
  std::deque<std::string> pending;
  push_components(pending, path, false);
  int links_followed = 0;
  while (!pending.empty()) {
    const std::string component = std::move(pending.front());
    pending.pop_front();
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (!resolved.empty()) resolved.pop_back();
      continue;
    }
    if (component.size() > NAME_MAX) return std::nullopt;
    resolved.push_back(component);
    const std::string candidate = join(resolved);
    struct stat info {};
    if (::lstat(candidate.c_str(), &info) != 0) {
      if (errno == ENAMETOOLONG || errno == ELOOP) return std::nullopt;
      continue;  // missing, or not examinable: kept as written
    }
    if (!S_ISLNK(info.st_mode)) continue;
    if (++links_followed > MAX_LINKS_FOLLOWED) return std::nullopt;
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX), '\0');
    const ssize_t length = ::readlink(candidate.c_str(), target.data(), target.size());
    if (length < 0) return std::nullopt;
    target.resize(static_cast<std::size_t>(length));
    resolved.pop_back();  // the link's folder is what a relative target counts from
    if (target.starts_with('/')) resolved.clear();
    push_components(pending, target, true);
  }
  return std::filesystem::path(join(resolved));
}

bool is_within(const std::filesystem::path& target, const std::filesystem::path& folder) {
  auto t = target.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++t) {
    if (t == target.end() || t->native() != f->native()) return false;
  }
  return true;
}

}  // namespace quorvane
