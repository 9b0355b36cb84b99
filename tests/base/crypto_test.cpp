/*
 * Checks the hash, the key derivation, the random bytes and Base64 against known answers, and
 * checks that input outside their rules is refused by an exception or by nullopt.
 */
#include "base/crypto.h"

#include <gtest/gtest.h>

namespace {

TEST(Crypto, Sha256OfAKnownText) {
  EXPECT_EQ(base::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

std::string hex(std::string_view bytes) {
  return base::to_hex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(Crypto, Pbkdf2HmacSha256KnownAnswers) {
  // RFC 7914, section 11, and the PBKDF2-HMAC-SHA256 vectors that follow RFC 6070's inputs.
  EXPECT_EQ(hex(base::pbkdf2_hmac_sha256("passwd", "salt", 1, 64)),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
  EXPECT_EQ(hex(base::pbkdf2_hmac_sha256("password", "salt", 1, 32)),
            "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
  EXPECT_EQ(hex(base::pbkdf2_hmac_sha256("password", "salt", 4096, 32)),
            "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
  // ADD_FAILURE is reached only if nothing was thrown; the text of the exception is part of what
  // is checked.
  for (long long iterations : {0LL, -1LL}) {
    try {
      base::pbkdf2_hmac_sha256("1234", "salt", iterations, 32);
      ADD_FAILURE() << iterations;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "iteration value must be greater than 0.");
    }
  }
  // 2^40 has only zeros in its low 32 bits, so a count cut to 32 bits would become 0. It has to be
  // refused instead.
  EXPECT_THROW(base::pbkdf2_hmac_sha256("1234", "salt", 1LL << 40, 32), std::invalid_argument);
}

TEST(Crypto, SecureRandomBytesDifferEveryTime) {
  const std::string a = base::secure_random_bytes(16);
  const std::string b = base::secure_random_bytes(16);
  EXPECT_EQ(a.size(), 16u);
  EXPECT_NE(a, b);
  EXPECT_EQ(base::secure_random_bytes(0), "");
}

TEST(Base64, EncodesTheStandardVectorsAndDecodesThemBack) {
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFB\xFF\xBF", "+/+/"},
  };
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(base::base64_encode(bytes), text);
    EXPECT_EQ(base::base64_decode(text), bytes) << text;
  }
  std::string every_byte;
  for (int i = 0; i < 256; ++i) every_byte += static_cast<char>(i);
  EXPECT_EQ(base::base64_decode(base::base64_encode(every_byte)), every_byte);
  // 32 bytes make 11 groups of three, the last one padded, and 11 * 4 = 44 characters.
  EXPECT_EQ(base::base64_encode(std::string(32, '\0')).size(), 44u) << "the size of a stored PIN hash";
}

TEST(Base64, DecodeTakesTheCanonicalFormOnly) {
  // "Zh==" has the right length and alphabet, but "h" is 33, binary 100001, and its low four bits
  // belong to no byte. They must be zero, as in "Zg==", so that each byte string has one text. The
  // others fail on padding, blanks, the URL alphabet or bytes outside ASCII.
  for (const char* text : {"Zg=", "Zg", "Zh==", "Zm9=", "Zm9v\n", "Zm 9v", "Z===", "====", "=Zg=", "Zg==Zg==", "Zm8-",
                           "Zm8_", "Zm\xC3\xA4"}) {
    EXPECT_EQ(base::base64_decode(text), std::nullopt) << text;
  }
}

} // namespace
