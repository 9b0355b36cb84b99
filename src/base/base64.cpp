// The parts of base/crypto.h that need no cryptographic library: bytes as text (hexadecimal, Base64) and
// the checks that every backend's key derivation shares.
#include "base/crypto.h"
#include "base/crypto_backend.h"

#include <climits>
#include <stdexcept>

namespace base {

namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/// The six bits a character stands for; -1 for a character outside the alphabet ("=" included).
int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

} // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // Each started group of three bytes takes four characters, so 4 bytes reserve (4 + 2) / 3 * 4 =
  // 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  // Going through unsigned char matters where char is signed: 0xFF would otherwise widen to
  // 0xFFFFFFFF and overwrite its neighbours' bits in the group.
  auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])); };
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form one 24-bit number that is cut into four sextets from the top: "Man" is
    // 0x4D616E, giving 19, 22, 5, 46 and so "TWFu".
    const std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += ALPHABET[v >> 18 & 63];
    out += ALPHABET[v >> 12 & 63];
    out += ALPHABET[v >> 6 & 63];
    out += ALPHABET[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The absent bytes count as zero, which leaves the unused bits zero as base64_decode demands:
    // "M" becomes "TQ==" and "Ma" becomes "TWE=".
    const std::uint32_t v = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
    out += ALPHABET[v >> 18 & 63];
    out += ALPHABET[v >> 12 & 63];
    out += rest == 2 ? ALPHABET[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // A text that is not empty has at least four characters here, so the last but one exists. Any
  // "=" beyond these one or two is refused later, because sextet gives -1 for it.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    const std::size_t used = last ? 4 - padding : 4; // characters that carry bits in this group
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      // A padding place shifts in six zero bits, so the group's bytes sit at the same positions in
      // v whatever the padding.
      int bits = 0;
      if (k < used) {
        bits = sextet(text[i + k]);
        if (bits < 0) return std::nullopt;
      }
      v = v << 6 | static_cast<std::uint32_t>(bits);
    }
    out += static_cast<char>(v >> 16 & 0xFF);
    // Two characters carry 12 bits, enough for one byte; three carry 18, enough for two.
    if (used >= 3) out += static_cast<char>(v >> 8 & 0xFF);
    if (used == 4) out += static_cast<char>(v & 0xFF);
    // Canonical form only: the bits below the last whole byte are zero.
    if ((used == 2 && (v & 0xFFFF) != 0) || (used == 3 && (v & 0xFF) != 0)) return std::nullopt;
  }
  return out;
}

std::string to_hex(const std::uint8_t* data, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 0x0F];
  }
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  Sha256Digest digest = sha256(bytes);
  return to_hex(digest.data(), digest.size());
}

std::string pbkdf2_hmac_sha256(std::string_view password, std::string_view salt, long long iterations,
                               std::size_t key_length) {
  // The range checks run on the wide types, before anything is narrowed to int for the backend.
  if (iterations < 1) throw std::invalid_argument("iteration value must be greater than 0.");
  if (iterations > INT_MAX) throw std::invalid_argument("iteration value is too great.");
  if (password.size() > INT_MAX || salt.size() > INT_MAX || key_length > INT_MAX) {
    throw std::invalid_argument("key derivation input is too long.");
  }
  // The backend requires a length of at least 1, so an empty key is answered here, though only
  // after the other arguments passed their checks.
  if (key_length == 0) return {};
  return crypto_backend::pbkdf2_hmac_sha256(password, salt, static_cast<int>(iterations), key_length);
}

} // namespace base
