#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// The fingerprint of the first public key in `armored_key` (an OpenPGP key
// block, armored or binary), in upper-case hexadecimal; nothing when it holds
// no key that can be read.
std::optional<std::string> public_key_fingerprint(std::string_view armored_key);

// Whether `signature` (detached, binary or armored) is a good signature of
// `signed_bytes` made with the first key in `armored_key` (that primary key or
// one of its subkeys), checked in this process: no other key, no key found
// elsewhere, and nothing on PATH takes part. Any thread.
bool signature_is_good(std::string_view signed_bytes, std::string_view signature, std::string_view armored_key);

}  // namespace quorvane
