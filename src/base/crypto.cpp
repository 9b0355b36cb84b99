/*
 * Computes digests, derived keys and random bytes through OpenSSL, turning any result other than 1
 * into a std::runtime_error. The functions share no state: each fills a buffer of its own and
 * returns it. The key derivation narrows its lengths to int unchecked, so it must be reached
 * through the checking function of the same name in namespace base.
 */
#include "base/crypto.h"
#include "base/crypto_backend.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

#include <memory>
#include <stdexcept>

namespace base {

namespace {

struct MdContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

Sha256Digest sha256(std::string_view bytes) {
  std::unique_ptr<EVP_MD_CTX, MdContextFree> context(EVP_MD_CTX_new());
  Sha256Digest digest{};
  unsigned int length = 0;
  // The order matters: a null context stops the chain before OpenSSL is handed it, and each step
  // runs only after the one before succeeded.
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) {
    throw std::runtime_error("SHA-256 computation failed");
  }
  return digest;
}

std::string crypto_backend::pbkdf2_hmac_sha256(std::string_view password, std::string_view salt, int iterations,
                                               std::size_t key_length) {
  std::string key(key_length, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), iterations,
                        EVP_sha256(), static_cast<int>(key_length),
                        reinterpret_cast<unsigned char*>(key.data())) != 1) {
    throw std::runtime_error("PBKDF2-HMAC-SHA256 computation failed");
  }
  return key;
}

std::string secure_random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  // The count is tested first, so the cast to int never sees a value it cannot hold.
  if (count > INT_MAX || RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
    throw std::runtime_error("the secure random source gave no bytes");
  }
  return bytes;
}

} // namespace base
