// Cryptographic building blocks shared by every folder: digests (OpenSSL) and Base64 (our own, so it
// is there also where OpenSSL is not, as in the Windows cross build); key derivation and secure random
// bytes belong here as well. Pure functions, safe from any thread.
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

/// Bytes as lower-case hexadecimal digits, two per byte.
std::string to_hex(const std::uint8_t* data, std::size_t size);

/// Standard Base64 (RFC 4648: "+" and "/", "=" padding to a multiple of four), on one line.
std::string base64_encode(std::string_view bytes);

/// The bytes of standard Base64 text in its canonical form, as base64_encode writes it; none for any
/// other text (a character outside the alphabet, blanks or line breaks, missing or misplaced padding, a
/// length that is no multiple of four, unused bits that are not zero).
std::optional<std::string> base64_decode(std::string_view text);

} // namespace base
