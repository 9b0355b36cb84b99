/*
 * Walks UTF-8 text one code point at a time through code_point_at, which reports a length of one
 * byte for invalid input, so the loops always move on. Counting and cutting by characters need no
 * decoding: they only tell continuation bytes from the others.
 */
#include "base/unicode.h"

#include "base/text.h"

#include <utf8proc.h>

#include <algorithm>
#include <optional>

namespace base {

namespace {

/// Decodes the code point at `position`; none (and a length of 1) for a byte that starts no valid sequence.
std::optional<char32_t> code_point_at(std::string_view text, std::size_t position, std::size_t& length) {
  utf8proc_int32_t code_point = -1;
  const auto read = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + position),
                                     static_cast<utf8proc_ssize_t>(text.size() - position), &code_point);
  // utf8proc_iterate returns the number of bytes read, or a negative error for invalid input.
  if (read <= 0 || code_point < 0) {
    length = 1;
    return std::nullopt;
  }
  length = static_cast<std::size_t>(read);
  return static_cast<char32_t>(code_point);
}

} // namespace

// The result may differ in length from `text`, so byte positions do not carry over: the Kelvin
// sign U+212A takes three bytes, its small form "k" one.
std::string to_lower_unicode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 0;
    const auto code_point = code_point_at(text, i, length);
    if (!code_point) {
      out += text[i];
    } else if (*code_point == 0x130) {
      // The one capital whose small form is two code points: "i" and a combining dot above.
      append_utf8(out, U'i');
      append_utf8(out, 0x307);
    } else {
      append_utf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(*code_point))));
    }
    i += length;
  }
  return out;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string strip_unicode(std::string_view text) {
  // `begin` can only fall and `end` only rise, so text of white space alone leaves `begin` at the
  // size and `end` at 0, which gives an empty result. An invalid byte counts as content and is
  // kept.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 0;
    const auto code_point = code_point_at(text, i, length);
    if (!code_point || !is_unicode_space(*code_point)) {
      begin = std::min(begin, i);
      end = i + length;
    }
    i += length;
  }
  return begin < end ? std::string(text.substr(begin, end - begin)) : std::string();
}

std::string normalise_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // Skips the LF of a CR LF pair, so "a\r\n\rb" becomes "a\n\nb" with two breaks, not three.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // An empty separator would be found at `start` again and again; the text is then returned as one
  // piece.
  if (!separator.empty()) {
    for (std::size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + separator.size()) {
      pieces.push_back(text.substr(start, at - start));
    }
  }
  // The rest after the last separator is a piece even when empty: "a,,b," split at "," gives "a",
  // "", "b" and "".
  pieces.push_back(text.substr(start));
  return pieces;
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  // A valid character has exactly one byte outside 80 to BF, its first: "é" (C3 A9) counts as 1.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

std::string_view first_code_points(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // The cut falls on the first byte of the next character, so none is split: two characters of
    // "éab" end at offset 3.
    if (seen == count) return text.substr(0, i);
    ++seen;
  }
  return text;
}

std::string_view first_line(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 0;
    const auto code_point = code_point_at(text, i, length);
    if (code_point && ((*code_point >= 0x0A && *code_point <= 0x0D) || (*code_point >= 0x1C && *code_point <= 0x1E) ||
                       *code_point == 0x85 || *code_point == 0x2028 || *code_point == 0x2029)) {
      return text.substr(0, i);
    }
    i += length;
  }
  return text;
}

} // namespace base
