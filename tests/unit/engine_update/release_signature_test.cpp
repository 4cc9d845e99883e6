#include "engine_update/release_signature.h"

#include <gtest/gtest.h>

#include "engine_update/release_key.h"
#include "support/signing_key.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace quorvane {
namespace {

using testing::read_file;
using testing::SigningKey;
using testing::write_file;

// The built-in key is read in process, as the engine project's own.
TEST(ReleaseSignature, TheBuiltInKeyIsTheEngineProjectsSigningKey) {
  EXPECT_EQ(public_key_fingerprint(ENGINE_RELEASE_KEY), "AC0CBBE6848D6A873464AF4E57CF65933B5A7581");
}

TEST(ReleaseSignature, WhatIsNoPublicKeyHasNoFingerprint) {
  const char* cases[] = {
      "",
      "not a key at all",
      "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\n-----END PGP PUBLIC KEY BLOCK-----\n",  // empty body
      "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nmQ*ID\n-----END PGP PUBLIC KEY BLOCK-----\n",  // not base64
      "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nmQID\n",  // never ends
      "-----BEGIN PGP SIGNATURE-----\n\nmQID\n-----END PGP SIGNATURE-----\n",
  };
  for (const char* armored : cases) {
    SCOPED_TRACE(armored);
    EXPECT_FALSE(public_key_fingerprint(armored).has_value());
  }
}

// Keys and signatures made by gpg, as the engine project makes its own.
class SignatureCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    release_key_ = new SigningKey();
    other_key_ = new SigningKey();
  }
  static void TearDownTestSuite() {
    delete release_key_;
    delete other_key_;
  }
  // The detached signature `key` makes of `text`.
  std::string signature_of(const std::string& text, const SigningKey& key) const {
    const std::filesystem::path file = folder_.path() / "SHA2-256SUMS";
    write_file(file, text);
    key.sign(file);
    return read_file(file.string() + ".sig");
  }
  static SigningKey* release_key_;
  static SigningKey* other_key_;
  TempFolder folder_;
};

SigningKey* SignatureCheck::release_key_ = nullptr;
SigningKey* SignatureCheck::other_key_ = nullptr;

std::string with_crlf(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

TEST_F(SignatureCheck, OnlyAGoodSignatureOfThePinnedKeyOverTheseBytesHolds) {
  const std::string sums = std::string(64, 'a') + "  yt-dlp\n";
  const std::string key = read_file(release_key_->public_key());
  const std::string other = read_file(other_key_->public_key());
  const std::string good = signature_of(sums, *release_key_);
  const struct {
    const char* what;
    std::string signed_bytes, signature, key;
    bool good;
  } cases[] = {
      {"good", sums, good, key, true},
      {"the key with CRLF line ends and its comment header", sums, good, with_crlf(key), true},
      {"signed by another key", sums, signature_of(sums, *other_key_), key, false},
      {"changed after signing", std::string(64, '0') + "  yt-dlp\n", good, key, false},
      {"one byte more", sums + "\n", good, key, false},
      {"a signature cut short", sums, good.substr(0, good.size() / 2), key, false},
      {"not a signature", sums, sums, key, false},
      {"no signature", sums, "", key, false},
      {"no key", sums, good, "", false},
      {"a key that is no key", sums, good, sums, false},
      // The pinned key is the first of a block; another one before it is the one trusted.
      {"the signer's key after another", sums, good, other + key, false},
      {"the signer's key before another", sums, good, key + other, true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(signature_is_good(test.signed_bytes, test.signature, test.key), test.good);
  }
  EXPECT_EQ(public_key_fingerprint(key), public_key_fingerprint(with_crlf(key)));
  EXPECT_NE(public_key_fingerprint(key), public_key_fingerprint(other));
}

}  // namespace
}  // namespace quorvane
