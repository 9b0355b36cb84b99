/*
 * Chooses a dark or white caption for a background, and draws a rounded rectangle as one smoothed
 * canvas polygon whose outline is computed without touching Tk.
 */
#include "widgets/shapes.h"

#include <algorithm>
#include <vector>

#include "theme/colors.h"

namespace widgets {

std::string _contrasting_text(std::string_view color) {
  theme::Rgb rgb;
  try {
    rgb = theme::_hex_to_rgb(color);
  } catch (const theme::ColorError&) {
    return std::string(WHITE_TEXT);
  }
  // The weights add up to 1: #ffff00 gives 0.886 and dark text, #808080 gives 0.502 and white.
  const double luminance = (0.299 * rgb.red + 0.587 * rgb.green + 0.114 * rgb.blue) / 255;
  return std::string(luminance > 0.6 ? DARK_TEXT : WHITE_TEXT);
}

std::array<double, 26> _rounded_rect_points(double x1, double y1, double x2, double y2, double radius) {
  // A 10 x 40 box with radius 8 gets 5; swapped corners get 0.
  const double r = std::max(0.0, std::min({radius, (x2 - x1) / 2, (y2 - y1) / 2}));
  return {x1 + r, y1,     x2 - r, y1, x2, y1, x2,     y1 + r, x2,     y2 - r, x2, y2,     x2 - r,
          y2,     x1 + r, y2,     x1, y2, x1, y2 - r, x1,     y1 + r, x1,     y1, x1 + r, y1};
}

std::string _draw_rounded_rect(tk::Interp& interp, const std::string& canvas, double x1, double y1, double x2,
                               double y2, double radius, const OptionList& options) {
  std::vector<tk::Obj> words{canvas, "create", "polygon"};
  for (double value : _rounded_rect_points(x1, y1, x2, y2, radius)) words.emplace_back(value);
  words.insert(words.end(), {"-smooth", "1", "-splinesteps", "24"});
  // Appended last, so a caller's own -smooth or -splinesteps takes precedence.
  append_options(words, options);
  return interp.call(words);
}

} // namespace widgets
