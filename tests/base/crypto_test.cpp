#include "base/crypto.h"

#include <gtest/gtest.h>

namespace {

TEST(Crypto, Sha256OfAKnownText) {
  EXPECT_EQ(base::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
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
  EXPECT_EQ(base::base64_encode(std::string(32, '\0')).size(), 44u) << "the size of a stored PIN hash";
}

TEST(Base64, DecodeTakesTheCanonicalFormOnly) {
  for (const char* text : {"Zg=", "Zg", "Zh==", "Zm9=", "Zm9v\n", "Zm 9v", "Z===", "====", "=Zg=", "Zg==Zg==", "Zm8-",
                           "Zm8_", "Zm\xC3\xA4"}) {
    EXPECT_EQ(base::base64_decode(text), std::nullopt) << text;
  }
}

} // namespace
