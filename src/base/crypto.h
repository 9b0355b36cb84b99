// Cryptographic building blocks shared by every folder, backed by OpenSSL: digests now; key derivation,
// Base64 and secure random bytes belong here as well. Pure functions, safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

using Sha256Digest = std::array<std::uint8_t, 32>;

/// The SHA-256 digest of `bytes`. Throws std::runtime_error only when OpenSSL itself fails.
Sha256Digest sha256(std::string_view bytes);

/// The SHA-256 digest of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

/// Bytes as lower-case hexadecimal digits, two per byte.
std::string to_hex(const std::uint8_t* data, std::size_t size);

} // namespace base
