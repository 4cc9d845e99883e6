/*
 * Drives gpg and gpgconf as child processes on a GnuPG home in a temporary folder, apart from the
 * user's own keys. The constructor makes the key and exports its public half, and sign() then
 * signs with it.
 */
#include "support/signing_key.h"

#include <fstream>
#include <stdexcept>

#include "support/server_process.h"

namespace quorvane::testing {

SigningKey::SigningKey() {
  run({"--quick-gen-key", "Quorvane test release <release@invalid>", "ed25519", "sign", "never"});
  // With a header line, as the kept key has one.
  std::ofstream(public_key_, std::ios::binary) << run({"--armor", "--comment", "A key made for a test", "--export"});
}

SigningKey::~SigningKey() {
  // The agent works in home_, so it is stopped here, before the members and their folders are
  // destroyed.
  TestProcess agent({"--kill", "gpg-agent"}, environment(), "/usr/bin/gpgconf");
  agent.wait();
}

void SigningKey::sign(const std::filesystem::path& file) const {
  // In batch mode gpg refuses to overwrite an existing output file.
  std::filesystem::remove(file.string() + ".sig");
  run({"--detach-sign", "--output", file.string() + ".sig", file.string()});
}

std::map<std::string, std::string> SigningKey::environment() const {
  return {{"GNUPGHOME", home_.path().string()}, {"PATH", "/usr/bin:/bin"}};
}

std::string SigningKey::run(std::vector<std::string> arguments) const {
  arguments.insert(arguments.begin(), {"--batch", "--quiet", "--passphrase", ""});
  TestProcess gpg(arguments, environment(), "/usr/bin/gpg");
  // A time-out gives -1, so it throws like a failed run.
  if (gpg.wait(std::chrono::seconds(60)) != 0) throw std::runtime_error("gpg failed: " + gpg.err());
  return gpg.out();
}

}  // namespace quorvane::testing
