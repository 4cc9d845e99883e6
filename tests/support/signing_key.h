#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace quorvane::testing {

// A key made for a test in a GnuPG home of its own, whose agent ends with it:
// it signs a local release channel's SHA2-256SUMS as the engine project signs
// its own.
class SigningKey {
 public:
  SigningKey();
  ~SigningKey();
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;

  // Writes `file`.sig, a detached binary signature of `file`.
  void sign(const std::filesystem::path& file) const;
  // The public key, armored as the engine project publishes its own.
  const std::filesystem::path& public_key() const { return public_key_; }

 private:
  std::map<std::string, std::string> environment() const;
  std::string run(std::vector<std::string> arguments) const;

  TempFolder home_;
  TempFolder exported_;
  std::filesystem::path public_key_ = exported_.path() / "release-key.asc";
};

}  // namespace quorvane::testing
