// The icon spacing of looked-up texts, decided on Unicode general categories (utf8proc) rather than on the
// C library's locale-dependent classification.
#include <cstddef>
#include <cstdint>

#include <utf8proc.h>

#include "i18n/text_lookup.h"

namespace i18n {
namespace {

constexpr std::string_view THIN_SPACE = "\u2009";

// Letters (L*) and characters with a numeric value (N*).
bool is_alphanumeric(utf8proc_int32_t code_point) {
  switch (utf8proc_category(code_point)) {
  case UTF8PROC_CATEGORY_LU:
  case UTF8PROC_CATEGORY_LL:
  case UTF8PROC_CATEGORY_LT:
  case UTF8PROC_CATEGORY_LM:
  case UTF8PROC_CATEGORY_LO:
  case UTF8PROC_CATEGORY_ND:
  case UTF8PROC_CATEGORY_NL:
  case UTF8PROC_CATEGORY_NO:
    return true;
  default:
    return false;
  }
}

// Space separators plus the control and separator characters that count as line or field breaks.
bool is_whitespace(utf8proc_int32_t code_point) {
  if ((code_point >= 0x09 && code_point <= 0x0D) || (code_point >= 0x1C && code_point <= 0x1F) || code_point == 0x85 ||
      code_point == 0x2028 || code_point == 0x2029) {
    return true;
  }
  return utf8proc_category(code_point) == UTF8PROC_CATEGORY_ZS;
}

bool is_variation_selector(utf8proc_int32_t code_point) { return code_point == 0xFE0E || code_point == 0xFE0F; }

struct Decoded {
  utf8proc_int32_t code_point;
  std::size_t length; // 0 when the bytes at the position are not valid UTF-8
};

Decoded decode_at(std::string_view text, std::size_t position) {
  utf8proc_int32_t code_point = -1;
  const auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + position),
                                       static_cast<utf8proc_ssize_t>(text.size() - position), &code_point);
  return {code_point, length > 0 ? static_cast<std::size_t>(length) : 0};
}

// The end of the leading icon run: the first position holding a letter, digit, whitespace or a byte that is
// not valid UTF-8 (undecodable input is left as it is rather than guessed at). The icon part is collected into
// icon when given.
std::size_t icon_run_end(std::string_view text, std::string* icon) {
  std::size_t position = 0;
  while (position < text.size()) {
    const Decoded next = decode_at(text, position);
    if (next.length == 0 || is_alphanumeric(next.code_point) || is_whitespace(next.code_point)) {
      break;
    }
    if (icon != nullptr && !is_variation_selector(next.code_point)) {
      icon->append(text.substr(position, next.length));
    }
    position += next.length;
  }
  return position;
}

} // namespace

std::string leading_icon(std::string_view text) {
  std::string icon;
  icon_run_end(text, &icon);
  return icon;
}

std::string _normalize_icon_spacing(std::string_view text) {
  std::string icon;
  const std::size_t run_end = icon_run_end(text, &icon);
  if (run_end == 0) {
    return std::string(text);
  }
  std::size_t rest = run_end;
  while (rest < text.size()) {
    const Decoded next = decode_at(text, rest);
    if (next.length == 0 || !is_whitespace(next.code_point)) {
      break;
    }
    rest += next.length;
  }
  if (rest == text.size()) {
    return icon;
  }
  icon.append(THIN_SPACE);
  icon.append(text.substr(rest));
  return icon;
}

} // namespace i18n
