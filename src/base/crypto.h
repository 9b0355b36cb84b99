// Cryptographic building blocks shared by every folder: digests, key derivation and secure random bytes
// (OpenSSL), and Base64 (our own, so it is there also where OpenSSL is not, as in the Windows cross
// build). Safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

using Sha256Digest = std::array<std::uint8_t, 32>;

/// The SHA-256 digest of `bytes`. Throws std::runtime_error only when OpenSSL itself fails.
Sha256Digest sha256(std::string_view bytes);

/// The SHA-256 digest of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

/// PBKDF2 (RFC 8018) with HMAC-SHA256 as the pseudo-random function: `key_length` bytes derived from
/// `password` and `salt`. Throws std::invalid_argument for an iteration count below 1 ("iteration value
/// must be greater than 0.") or beyond what OpenSSL takes ("iteration value is too great."), and
/// std::runtime_error when OpenSSL itself fails.
std::string pbkdf2_hmac_sha256(std::string_view password, std::string_view salt, long long iterations,
                               std::size_t key_length);

/// `count` bytes from the system's cryptographically secure random source. Throws std::runtime_error
/// when the source gives none; never falls back to a weaker one.
std::string secure_random_bytes(std::size_t count);

/// Bytes as lower-case hexadecimal digits, two per byte.
std::string to_hex(const std::uint8_t* data, std::size_t size);

/// Standard Base64 (RFC 4648: "+" and "/", "=" padding to a multiple of four), on one line.
std::string base64_encode(std::string_view bytes);

/// The bytes of standard Base64 text in its canonical form, as base64_encode writes it; none for any
/// other text (a character outside the alphabet, blanks or line breaks, missing or misplaced padding, a
/// length that is no multiple of four, unused bits that are not zero).
std::optional<std::string> base64_decode(std::string_view text);

} // namespace base
