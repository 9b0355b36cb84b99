/*
 * Works on text byte by byte. Trimming, ASCII case and line splitting act only on bytes below
 * 0x80, so multi-byte UTF-8 characters stay whole. The UTF-8 checks rest on utf8_sequence_at,
 * which measures one sequence: first_invalid_utf8 stops at the first broken one, while
 * utf8_with_replacement writes a substitute and goes on behind it.
 */
#include "base/text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>

namespace base {

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
} // namespace

std::string trim(std::string_view text) {
  // Text of blanks only moves `begin` up to `end`; the second loop then stops at once and the
  // result is empty.
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  // Only the 26 capitals move, by 32: 'A' (65) becomes 'a' (97). Bytes from 0x80 up stay as they
  // are, whatever the locale.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

std::string to_upper_ascii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
  return out;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  // Comparing the sizes first spares the two lowered copies when they differ.
  return a.size() == b.size() && to_lower_ascii(a) == to_lower_ascii(b);
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // "a\r\nb\n" gives "a" and "b": after the last break `start` equals the size and the loop ends.
  // "\n\n" gives two empty lines.
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t stop = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(start, stop - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::optional<long long> parse_whole_number(std::string_view text) {
  std::string t = trim(text);
  std::string_view digits = t;
  bool negative = false;
  // The sign is taken off by hand because from_chars does not accept a plus.
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  // from_chars would accept a minus of its own, so this check is what refuses "--5".
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  long long value = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A number too large for long long gives none. The digits are read without their sign, so the
  // limit is 9223372036854775807 in both directions.
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
  return negative ? -value : value;
}

// The lead byte carries the length and the top bits, each later byte six more bits: U+20AC becomes
// E2 82 AC. The caller must pass a valid code point, as surrogates and values above U+10FFFF are
// not refused here.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

/// The bytes of the UTF-8 sequence starting at `i`: its length when it is whole and valid (no overlong
/// form, surrogate or code point above U+10FFFF), else 0 with `broken` set to the bytes that belong to
/// the broken sequence (up to the first byte that cannot continue it; at least 1).
std::size_t utf8_sequence_at(std::string_view text, std::size_t i, std::size_t& broken) {
  const auto lead = static_cast<unsigned char>(text[i]);
  broken = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // The allowed range of the second byte; later bytes are always 0x80 to 0xBF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;  // overlong
    if (lead == 0xED) high = 0x9F; // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;  // overlong
    if (lead == 0xF4) high = 0x8F; // above U+10FFFF
  } else {
    // 80 to BF can only continue a sequence, C0 and C1 could only start overlong forms, and F5 and
    // above lie beyond U+10FFFF.
    return 0;
  }
  std::size_t taken = 1;
  while (taken < length && i + taken < text.size()) {
    const auto next = static_cast<unsigned char>(text[i + taken]);
    if (next < (taken == 1 ? low : 0x80) || next > (taken == 1 ? high : 0xBF)) break;
    ++taken;
  }
  if (taken == length) return length;
  // E2 82 followed by 'a' gives 2, so the 'a' is read again as a character of its own. E0 80 gives
  // 1, because 80 lies below the narrowed range that starts at A0.
  broken = taken;
  return 0;
}

} // namespace

std::optional<std::size_t> first_invalid_utf8(std::string_view text) {
  std::size_t broken = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = utf8_sequence_at(text, i, broken);
    if (length == 0) return i;
    i += length;
  }
  return std::nullopt;
}

std::string errno_text(int error, std::string_view if_none) {
  return error != 0 ? std::generic_category().message(error) : std::string(if_none);
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // find would match an empty `from` at every position and the loop would not end.
  if (from.empty()) return text;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string one_line(std::string_view text, std::string_view line_break) {
  std::string out;
  out.reserve(text.size());
  bool break_pending = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      // Nothing is written yet: the break goes in once another character follows, so several
      // breaks in a row give one and a final break gives none.
      break_pending = !out.empty();
      continue;
    }
    if (break_pending) {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      out += line_break;
      break_pending = false;
    }
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there and
    // be blanked as control characters.
    out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
  }
  if (break_pending) {
    while (!out.empty() && out.back() == ' ') out.pop_back();
  }
  return out;
}

std::string utf8_with_replacement(std::string_view bytes) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t broken = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    // Either `length` is above 0 or `broken` is at least 1, so each round moves forward.
    if (std::size_t length = utf8_sequence_at(bytes, i, broken)) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      // A broken sequence is replaced as one unit.
      out += kReplacement;
      i += broken;
    }
  }
  return out;
}

} // namespace base
