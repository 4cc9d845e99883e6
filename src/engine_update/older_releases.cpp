#include "engine_update/older_releases.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <utility>
#include <vector>

#include "common/file_replacement.h"
#include "engine_update/engine_version.h"

namespace quorvane {
namespace fs = std::filesystem;
namespace {

// Far more than MAX_OLDER_RELEASES lines take: a larger file is no memory of ours.
constexpr std::streamsize MAX_FILE_BYTES = 16 * 1024;

using Remembered = std::vector<std::pair<std::string, std::string>>;  // sum, version

bool is_sum(const std::string& text) {
  static const std::regex HEX("[0-9a-f]{64}");
  return std::regex_match(text, HEX);
}

// The lines that read well; the others are passed over.
Remembered read_remembered(const fs::path& runtime_folder) {
  std::ifstream in(runtime_folder / OLDER_RELEASES_FILE, std::ios::binary);
  std::string text(static_cast<std::size_t>(MAX_FILE_BYTES) + 1, '\0');
  in.read(text.data(), MAX_FILE_BYTES + 1);
  if (in.gcount() > MAX_FILE_BYTES) return {};
  text.resize(static_cast<std::size_t>(in.gcount()));
  Remembered remembered;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string sum, version, more;
    if (fields >> sum >> version && !(fields >> more) && is_sum(sum) && is_engine_version(version)) {
      remembered.emplace_back(sum, version);
    }
  }
  return remembered;
}

}  // namespace

std::optional<std::string> remembered_older_release(const fs::path& runtime_folder, const std::string& sum) {
  for (const auto& [known, version] : read_remembered(runtime_folder)) {
    if (known == sum) return version;
  }
  return std::nullopt;
}

void remember_older_release(const fs::path& runtime_folder, const std::string& sum, const std::string& version,
                            const fs::path& temporary) {
  Remembered remembered = read_remembered(runtime_folder);
  std::erase_if(remembered, [&](const auto& entry) { return entry.first == sum; });
  remembered.emplace_back(sum, version);
  if (remembered.size() > MAX_OLDER_RELEASES) {
    remembered.erase(remembered.begin(), remembered.end() - static_cast<std::ptrdiff_t>(MAX_OLDER_RELEASES));
  }
  std::string text;
  for (const auto& [known, known_version] : remembered) text += known + " " + known_version + "\n";
  replace_file(temporary, runtime_folder / OLDER_RELEASES_FILE, text);
}

}  // namespace quorvane
