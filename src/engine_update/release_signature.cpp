#include "engine_update/release_signature.h"

#include <fstream>
#include <sstream>

#include "common/child_process.h"
#include "common/executable_search.h"

namespace quorvane {
namespace {

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::optional<std::string> base64_decode(std::string_view text) {
  std::string bytes;
  unsigned int bits = 0;
  int count = 0;
  bool padding = false;
  for (const char c : text) {
    if (c == '=') {
      padding = true;
      continue;
    }
    const int value = base64_value(c);
    if (value < 0 || padding) return std::nullopt;
    bits = (bits << 6) | static_cast<unsigned int>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xff);
    }
  }
  return bytes;
}

}  // namespace

std::optional<std::string> dearmor_public_key(std::string_view armored) {
  constexpr std::string_view BEGIN = "-----BEGIN PGP PUBLIC KEY BLOCK-----", END = "-----END PGP PUBLIC KEY BLOCK-----";
  enum class Where { Before, Headers, Body } where = Where::Before;
  std::string body;
  std::istringstream lines{std::string(armored)};
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (where == Where::Before) {
      if (line == BEGIN) where = Where::Headers;
    } else if (where == Where::Headers) {
      if (line.empty()) where = Where::Body;  // the headers ("Comment: ...") end at a blank line
    } else if (line == END || line.starts_with('=')) {
      auto key = base64_decode(body);
      if (!key || key->empty()) return std::nullopt;
      return key;
    } else {
      body += line;
    }
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> find_gpgv(std::string_view path_variable) {
  return find_executable("gpgv", path_folders(path_variable));
}

bool signature_is_good(const std::filesystem::path& gpgv, const std::filesystem::path& signed_file,
                       const std::filesystem::path& signature, std::string_view armored_key,
                       const std::filesystem::path& work_folder, ChildProcesses& children) {
  const auto key = dearmor_public_key(armored_key);
  if (!key) return false;
  const std::filesystem::path keyring = work_folder / "release-key.gpg";
  if (!(std::ofstream(keyring, std::ios::binary) << *key)) return false;
  try {
    ChildOutput output;
    output.max_collected = 64 * 1024;
    output.time_limit = std::chrono::seconds(30);
    const ChildResult result =
        children.run({gpgv.string(), "--keyring", keyring.string(), signature.string(), signed_file.string()}, output);
    return result.exit_status == 0 && result.stopped_by == ChildLimit::None;
  } catch (const std::system_error&) {
    return false;  // gpgv would not start: nothing is proven
  }
}

}  // namespace quorvane
