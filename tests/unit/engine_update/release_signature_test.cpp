#include "engine_update/release_signature.h"

#include <gtest/gtest.h>

#include "engine_update/release_key.h"

namespace quorvane {
namespace {

// The built-in key and a small block: the binary form begins with an
// OpenPGP public-key packet (old format 0x99, or new format 0xc6).
TEST(ReleaseSignature, DearmorsTheBodyBetweenTheHeadersAndTheChecksum) {
  const auto key = dearmor_public_key(ENGINE_RELEASE_KEY);
  ASSERT_TRUE(key.has_value());
  ASSERT_GT(key->size(), 100u);
  const auto first = static_cast<unsigned char>((*key)[0]);
  EXPECT_TRUE(first == 0x99 || first == 0xc6) << static_cast<int>(first);

  const std::string small =
      "-----BEGIN PGP PUBLIC KEY BLOCK-----\r\n"
      "Comment: a header the body must not take in\r\n"
      "\r\n"
      "mQ\r\n"
      "ID\r\n"
      "=abcd\r\n"
      "-----END PGP PUBLIC KEY BLOCK-----\r\n";
  EXPECT_EQ(dearmor_public_key(small), std::string("\x99\x02\x03", 3));
}

TEST(ReleaseSignature, RefusesWhatIsNoArmoredKey) {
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
    EXPECT_FALSE(dearmor_public_key(armored).has_value());
  }
}

}  // namespace
}  // namespace quorvane
