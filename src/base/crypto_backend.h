// What each cryptographic backend of base/crypto.h provides (OpenSSL in crypto.cpp, the Windows
// cryptography API in crypto_windows.cpp); the checks and conversions both share live in base64.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base::crypto_backend {

/// PBKDF2-HMAC-SHA256 with arguments already checked to fit the backend (each at most INT_MAX,
/// iterations at least 1, key_length at least 1).
std::string pbkdf2_hmac_sha256(std::string_view password, std::string_view salt, int iterations,
                               std::size_t key_length);

} // namespace base::crypto_backend
