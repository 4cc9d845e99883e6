#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

class ChildProcesses;

// The binary key gpgv reads from an armored public key block: the base64
// body between the armor's header lines and its checksum line; nothing when
// `armored` holds no such block.
std::optional<std::string> dearmor_public_key(std::string_view armored);

// gpgv on `path_variable` (a PATH value), as an absolute path; nothing when absent.
std::optional<std::filesystem::path> find_gpgv(std::string_view path_variable);

// Whether `signature` (detached, binary) of `signed_file` is good and made
// with the armored key `armored_key`, as `gpgv` says, run among `children`
// with an argument list. The key's binary form is written into `work_folder`.
bool signature_is_good(const std::filesystem::path& gpgv, const std::filesystem::path& signed_file,
                       const std::filesystem::path& signature, std::string_view armored_key,
                       const std::filesystem::path& work_folder, ChildProcesses& children);

}  // namespace quorvane
