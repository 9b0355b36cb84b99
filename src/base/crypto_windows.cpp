// base/crypto.h on Windows' own cryptography API (CNG, bcrypt.dll), which every Windows has: the agent
// needs no OpenSSL there. Limits and messages are those of the OpenSSL build.
#include "base/crypto.h"
#include "base/crypto_backend.h"

#include <windows.h>

#include <bcrypt.h>

#include <climits>
#include <stdexcept>

namespace base {

namespace {

/// An algorithm provider of CNG, closed again at the end of its scope.
class Provider {
public:
  // When the open fails the constructor throws, and the destructor of an object that was never
  // completed does not run, so no null handle gets closed.
  Provider(const wchar_t* algorithm, ULONG flags, const char* failure) : failure_(failure) {
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle_, algorithm, nullptr, flags))) {
      throw std::runtime_error(failure_);
    }
  }
  // A copy would close the same handle a second time.
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
  ~Provider() { BCryptCloseAlgorithmProvider(handle_, 0); }
  BCRYPT_ALG_HANDLE get() const { return handle_; }

private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
  // Only the pointer is kept, so the text must outlive the object; the callers here pass string
  // literals.
  const char* failure_;
};

} // namespace

Sha256Digest sha256(std::string_view bytes) {
  constexpr const char* failure = "SHA-256 computation failed";
  // Declared before the hash is created, so that the provider closes only after the hash has been
  // destroyed, also when an exception leaves the function.
  Provider provider(BCRYPT_SHA256_ALGORITHM, 0, failure);
  BCRYPT_HASH_HANDLE hash = nullptr;
  // With no buffer given, CNG allocates the hash object's memory itself and frees it in
  // BCryptDestroyHash.
  if (!BCRYPT_SUCCESS(BCryptCreateHash(provider.get(), &hash, nullptr, 0, nullptr, 0, 0))) {
    throw std::runtime_error(failure);
  }
  Sha256Digest digest{};
  bool ok = true;
  // BCryptHashData takes at most ULONG bytes at a time.
  for (std::size_t offset = 0; ok && offset < bytes.size();) {
    // At most 1 GiB goes in per call: an input of 2.5 GiB takes three rounds. An empty input takes
    // none and still gets its digest from BCryptFinishHash.
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - offset, 1u << 30));
    ok = BCRYPT_SUCCESS(
        BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + offset)), chunk, 0));
    offset += chunk;
  }
  ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
  // The hash handle has no owning object, so it is released before the result is looked at;
  // throwing earlier would leak it.
  BCryptDestroyHash(hash);
  if (!ok) throw std::runtime_error(failure);
  return digest;
}

std::string crypto_backend::pbkdf2_hmac_sha256(std::string_view password, std::string_view salt, int iterations,
                                               std::size_t key_length) {
  constexpr const char* failure = "PBKDF2-HMAC-SHA256 computation failed";
  std::string key(key_length, '\0');
  // BCryptDeriveKeyPBKDF2 uses the provider as its pseudo-random function and needs it opened for
  // HMAC; a plain SHA-256 provider would be refused.
  Provider provider(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG, failure);
  if (!BCRYPT_SUCCESS(BCryptDeriveKeyPBKDF2(
          provider.get(), reinterpret_cast<PUCHAR>(const_cast<char*>(password.data())),
          static_cast<ULONG>(password.size()), reinterpret_cast<PUCHAR>(const_cast<char*>(salt.data())),
          static_cast<ULONG>(salt.size()), static_cast<ULONGLONG>(iterations), reinterpret_cast<PUCHAR>(key.data()),
          static_cast<ULONG>(key_length), 0))) {
    throw std::runtime_error(failure);
  }
  return key;
}

std::string secure_random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  if (count == 0) return bytes;
  // The null algorithm handle is valid only together with BCRYPT_USE_SYSTEM_PREFERRED_RNG. The
  // size check comes first, before the count is narrowed to ULONG.
  if (count > INT_MAX || !BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data()),
                                                         static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    throw std::runtime_error("the secure random source gave no bytes");
  }
  return bytes;
}

} // namespace base
