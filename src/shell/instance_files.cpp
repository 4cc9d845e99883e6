#include "shell/instance_files.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace quorvane {
namespace {

// Ours, a real folder (no link), and closed to everyone else.
bool is_private_folder(const std::filesystem::path& folder, bool make_private) {
  struct stat facts {};
  if (::lstat(folder.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode) || facts.st_uid != ::geteuid()) return false;
  if ((facts.st_mode & 077) == 0) return true;
  return make_private && ::chmod(folder.c_str(), 0700) == 0;
}

std::optional<std::filesystem::path> private_folder_in(const std::filesystem::path& candidate) {
  if (is_private_folder(candidate, false)) return candidate;
  const auto own = candidate / ("quorvane-" + std::to_string(::geteuid()));
  if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  // One we made earlier may be opened up again: nobody else can have put it there.
  if (is_private_folder(own, true)) return own;
  return std::nullopt;
}

}  // namespace

std::string instance_name(const std::filesystem::path& home) {
  // FNV-1a: std::hash may change between builds, and an updated app must
  // still find the one that runs.
  std::string key = home.lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const unsigned char c : key) {
    hash = (hash ^ c) * 0x100000001b3ULL;
  }
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string name = "quorvane-";
  for (int shift = 60; shift >= 0; shift -= 4) name += DIGITS[(hash >> shift) & 0xF];
  return name;
}

std::optional<InstanceFiles> instance_files(const std::filesystem::path& home,
                                            const std::vector<std::filesystem::path>& candidates) {
  const std::string name = instance_name(home);
  for (const auto& candidate : candidates) {
    if (!candidate.is_absolute()) continue;
    const auto folder = private_folder_in(candidate);
    if (!folder) continue;
    InstanceFiles files{.lock = *folder / (name + ".lock"), .socket = *folder / (name + ".socket")};
    if (files.socket.native().size() >= sizeof(sockaddr_un{}.sun_path)) continue;
    return files;
  }
  return std::nullopt;
}

std::vector<std::filesystem::path> instance_folder_candidates() {
  std::vector<std::filesystem::path> candidates;
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') candidates.emplace_back(value);
  }
  candidates.emplace_back("/tmp");
  return candidates;
}

}  // namespace quorvane
