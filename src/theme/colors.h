// Colour arithmetic of the theme: reading and writing "#rrggbb" colours, mixing two colours, lightening and
// darkening, and turning a CSS colour value into a "#rrggbb" colour. The palette and every window derive their
// shades with these. All results are computed in double precision, one rounding per operation, and truncated
// toward zero, so the shades come out the same on every build (the build forbids fused multiply-add).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace theme {

/// The failure of reading a colour text. The operations that pass an unreadable colour through unchanged
/// catch this type and nothing else. Any thread.
class ColorError : public std::invalid_argument {
public:
  using std::invalid_argument::invalid_argument;
};

/// Red, green and blue channel values, each 0..255 when read from a colour. Plain value; any thread.
struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;

  bool operator==(const Rgb&) const = default;
};

/// Reads a hexadecimal colour: blanks around it and any number of leading "#" are dropped, three digits are
/// doubled ("abc" is "aabbcc"), either case. Throws ColorError with "Empty color value" for the empty text and
/// "Unsupported color '<color as passed>'" for anything else that is not six hexadecimal digits.
Rgb _hex_to_rgb(std::string_view color);

/// Writes "#rrggbb" in lower case; each value is truncated toward zero, then limited to at most 255 and at
/// least 0.
std::string _rgb_to_hex(double red, double green, double blue);
std::string _rgb_to_hex(const Rgb& rgb);

/// Mixes `foreground` over `background`, `alpha` (limited to 0..1) being the weight of the foreground.
/// Returns `foreground` exactly as passed when either colour cannot be read.
std::string _blend_colors(std::string_view foreground, std::string_view background, double alpha);

/// Lightens (`factor` > 0, toward white) or darkens (`factor` < 0, toward black) a colour; `factor` is limited
/// to -1..1. Returns `color` unchanged when it cannot be read.
std::string _shade_color(std::string_view color, double factor);

/// Turns a CSS colour value into "#rrggbb": "#rgb", "#rrggbb" (longer forms cut to six characters, not
/// checked for hexadecimal digits), rgb()/rgba() (an alpha is blended over `background` when one is given;
/// an unreadable background counts as black). The empty text, var() references, colour names and every
/// other form give `fallback`.
std::string _css_color_to_hex(std::string_view value, std::string_view fallback, std::string_view background = {});

/// Returns the standard hover shade of a button colour: `_shade_color(color, -0.18)`.
std::string _darken_color(std::string_view color);

/// Tells whether `text` is exactly "#" and six hexadecimal digits, the form the toolkit accepts for sure.
bool is_hex_color(std::string_view text);

} // namespace theme
