#include "theme/colors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "base/text.h"

namespace theme {

namespace {

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Truncates toward zero, then limits to at most 255 and at least 0. The limits are applied to the double
// before the conversion so that a huge value never overflows the int.
int to_channel(double value) {
  // NaN is no channel value at all; none of the operations here produce it from readable input.
  if (std::isnan(value)) return 0;
  double truncated = std::trunc(value);
  truncated = std::min(truncated, 255.0);
  truncated = std::max(truncated, 0.0);
  return static_cast<int>(truncated);
}

void append_hex_pair(std::string& out, int value) {
  static constexpr char digits[] = "0123456789abcdef";
  out += digits[(value >> 4) & 0xF];
  out += digits[value & 0xF];
}

// One channel of a mix, foreground * alpha + background * (1 - alpha), written as separate statements so
// that each operation is rounded on its own, in this order.
double mix_channel(int foreground, int background, double alpha) {
  const double fore_part = static_cast<double>(foreground) * alpha;
  const double rest = 1.0 - alpha;
  const double back_part = static_cast<double>(background) * rest;
  const double sum = fore_part + back_part;
  return sum;
}

double lighten_channel(int channel, double factor) {
  const double distance = 255.0 - static_cast<double>(channel);
  const double step = distance * factor;
  const double result = static_cast<double>(channel) + step;
  return result;
}

double darken_channel(int channel, double ratio) {
  const double result = static_cast<double>(channel) * ratio;
  return result;
}

bool starts_with_lower(std::string_view text, std::string_view lower_prefix) {
  return text.size() >= lower_prefix.size() &&
         base::to_lower_ascii(text.substr(0, lower_prefix.size())) == lower_prefix;
}

// Splits UTF-8 text into its characters (code points), so that "three characters" and "the first six
// characters" of a colour text count characters, not bytes. A stray continuation byte stays with the
// character before it.
std::vector<std::string_view> split_characters(std::string_view text) {
  std::vector<std::string_view> characters;
  size_t start = 0;
  for (size_t i = 1; i <= text.size(); ++i) {
    if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      characters.push_back(text.substr(start, i - start));
      start = i;
    }
  }
  return characters;
}

// Reads one run of digits and dots as a real number: at least one digit and at most one dot ("1.", ".5" and
// "12" are numbers). A run such as "1.2.3" or "." is no number.
std::optional<double> parse_number_run(std::string_view run) {
  const auto dots = std::count(run.begin(), run.end(), '.');
  if (dots > 1 || static_cast<size_t>(dots) == run.size()) return std::nullopt;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too many digits for a double: a non-zero digit before the dot means a huge number (it is then limited
    // to 255 or 1 anyway), otherwise a tiny one.
    const std::string_view whole = run.substr(0, run.find('.'));
    const bool huge = whole.find_first_not_of('0') != std::string_view::npos;
    return huge ? std::numeric_limits<double>::infinity() : 0.0;
  }
  if (ec != std::errc() || end != run.data() + run.size()) return std::nullopt;
  return value;
}

// Every run of decimal digits and dots, in order; every other character only separates runs.
std::vector<std::string_view> number_runs(std::string_view text) {
  std::vector<std::string_view> runs;
  size_t i = 0;
  while (i < text.size()) {
    const auto is_run_char = [&](size_t k) { return (text[k] >= '0' && text[k] <= '9') || text[k] == '.'; };
    if (!is_run_char(i)) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < text.size() && is_run_char(i)) ++i;
    runs.push_back(text.substr(start, i - start));
  }
  return runs;
}

std::string hash_form_to_hex(std::string_view after_hash, std::string_view fallback) {
  std::vector<std::string_view> characters = split_characters(after_hash);
  if (characters.size() == 3) {
    characters = {characters[0], characters[0], characters[1], characters[1], characters[2], characters[2]};
  }
  if (characters.size() < 6) return std::string(fallback);
  std::string digits;
  for (size_t i = 0; i < 6; ++i) digits += characters[i];
  return "#" + base::to_lower_ascii(digits);
}

std::string rgb_form_to_hex(std::string_view raw, std::string_view fallback, std::string_view background) {
  const std::vector<std::string_view> runs = number_runs(raw);
  if (runs.size() < 3) return std::string(fallback);

  // A run that is not a decimal number ("1.2.3", ".") cannot give a channel or an alpha; such a value is
  // treated like any other value that names no colour and gives the fallback. Runs that are ignored anyway
  // (a fifth one, or the fourth without a background) are not looked at.
  int channels[3];
  for (int i = 0; i < 3; ++i) {
    const std::optional<double> number = parse_number_run(runs[static_cast<size_t>(i)]);
    if (!number) return std::string(fallback);
    channels[i] = to_channel(*number);
  }

  if (runs.size() >= 4 && !background.empty()) {
    const std::optional<double> alpha_number = parse_number_run(runs[3]);
    if (!alpha_number) return std::string(fallback);
    double alpha = std::min(*alpha_number, 1.0);
    alpha = std::max(alpha, 0.0);
    Rgb under; // black when the background cannot be read
    try {
      under = _hex_to_rgb(background);
    } catch (const ColorError&) {
      under = Rgb{};
    }
    return _rgb_to_hex(mix_channel(channels[0], under.red, alpha), mix_channel(channels[1], under.green, alpha),
                       mix_channel(channels[2], under.blue, alpha));
  }
  return _rgb_to_hex(channels[0], channels[1], channels[2]);
}

} // namespace

Rgb _hex_to_rgb(std::string_view color) {
  if (color.empty()) throw ColorError("Empty color value");
  std::string digits = base::trim(color);
  digits.erase(0, digits.find_first_not_of('#')); // npos erases everything: "###" leaves ""
  if (digits.size() == 3) {
    digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
  }
  const auto unsupported = [&] { return ColorError("Unsupported color '" + std::string(color) + "'"); };
  if (digits.size() != 6) throw unsupported();
  int values[3];
  for (int i = 0; i < 3; ++i) {
    const int high = hex_digit_value(digits[static_cast<size_t>(2 * i)]);
    const int low = hex_digit_value(digits[static_cast<size_t>(2 * i + 1)]);
    if (high < 0 || low < 0) throw unsupported();
    values[i] = high * 16 + low;
  }
  return Rgb{values[0], values[1], values[2]};
}

std::string _rgb_to_hex(double red, double green, double blue) {
  std::string out = "#";
  append_hex_pair(out, to_channel(red));
  append_hex_pair(out, to_channel(green));
  append_hex_pair(out, to_channel(blue));
  return out;
}

std::string _rgb_to_hex(const Rgb& rgb) { return _rgb_to_hex(rgb.red, rgb.green, rgb.blue); }

std::string _blend_colors(std::string_view foreground, std::string_view background, double alpha) {
  alpha = std::min(alpha, 1.0);
  alpha = std::max(alpha, 0.0);
  Rgb fore;
  Rgb back;
  try {
    fore = _hex_to_rgb(foreground);
    back = _hex_to_rgb(background);
  } catch (const ColorError&) {
    return std::string(foreground);
  }
  return _rgb_to_hex(mix_channel(fore.red, back.red, alpha), mix_channel(fore.green, back.green, alpha),
                     mix_channel(fore.blue, back.blue, alpha));
}

std::string _shade_color(std::string_view color, double factor) {
  Rgb rgb;
  try {
    rgb = _hex_to_rgb(color);
  } catch (const ColorError&) {
    return std::string(color);
  }
  factor = std::min(factor, 1.0);
  factor = std::max(factor, -1.0);
  if (factor >= 0.0) {
    return _rgb_to_hex(lighten_channel(rgb.red, factor), lighten_channel(rgb.green, factor),
                       lighten_channel(rgb.blue, factor));
  }
  const double ratio = 1.0 + factor;
  return _rgb_to_hex(darken_channel(rgb.red, ratio), darken_channel(rgb.green, ratio), darken_channel(rgb.blue, ratio));
}

std::string _css_color_to_hex(std::string_view value, std::string_view fallback, std::string_view background) {
  if (value.empty()) return std::string(fallback);
  const std::string raw = base::trim(value);
  // A reference to another custom property is not followed.
  if (starts_with_lower(raw, "var(")) return std::string(fallback);
  if (!raw.empty() && raw.front() == '#') return hash_form_to_hex(std::string_view(raw).substr(1), fallback);
  if (starts_with_lower(raw, "rgb")) return rgb_form_to_hex(raw, fallback, background);
  return std::string(fallback);
}

std::string _darken_color(std::string_view color) { return _shade_color(color, -0.18); }

bool is_hex_color(std::string_view text) {
  if (text.size() != 7 || text.front() != '#') return false;
  return std::all_of(text.begin() + 1, text.end(), [](char c) { return hex_digit_value(c) >= 0; });
}

} // namespace theme
