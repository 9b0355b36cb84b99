/*
 * Stateless helpers that bound an image's pixel count and file size, work out its scaled size and
 * turn exceptions into one line of text.
 */
#include "app/logo_rules.h"

#include "app/constants.h"
#include "base/file.h"
#include "base/path_text.h"
#include "base/text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <system_error>

namespace app {

bool over_logo_pixel_limit(std::int64_t width, std::int64_t height) {
  if (width < 0 || height < 0) return true;
  if (width == 0 || height == 0) return false;
  // The division runs first and short-circuits, so the product is only computed once it is known
  // not to overflow: at height 6000 the quotient is 6000, and width 7000 is refused without
  // multiplying.
  return width > LOGO_PIXEL_LIMIT / height || width * height > LOGO_PIXEL_LIMIT;
}

std::string logo_too_large_text(std::int64_t width, std::int64_t height) {
  return "image too large: " + std::to_string(width) + " x " + std::to_string(height) + " pixels (at most " +
         std::to_string(LOGO_PIXEL_LIMIT) + ")";
}

std::pair<int, int> logo_target_size(int width, int height) {
  const int h = height == 0 ? LOGO_TARGET_HEIGHT : height;
  if (width <= 0) return {LOGO_TARGET_HEIGHT, LOGO_TARGET_HEIGHT};
  const double scale = static_cast<double>(LOGO_TARGET_HEIGHT) / h;
  const double exact = width * scale;
  // Round half to even, independent of the floating-point rounding mode in force.
  double rounded = std::floor(exact);
  const double fraction = exact - rounded;
  // With a target of 40, 25 x 80 gives 12.5 and stays at the even 12, while 27 x 80 gives 13.5 and
  // goes up to 14.
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0.0)) rounded += 1.0;
  // A very narrow image can round to 0, and a very wide one could exceed int, where the cast would
  // be undefined.
  const double clamped = std::clamp(rounded, 1.0, static_cast<double>(INT_MAX));
  return {static_cast<int>(clamped), LOGO_TARGET_HEIGHT};
}

std::string logo_converter_file_name(bool windows) {
  return windows ? "quorvel-logo-convert.exe" : "quorvel-logo-convert";
}

std::string read_logo_file(const std::filesystem::path& path) {
  return base::bytes_or_throw(base::read_file(path, MAX_LOGO_FILE_BYTES), path);
}

std::string logo_error_text(const std::exception& e) {
  if (const auto* fe = dynamic_cast<const std::filesystem::filesystem_error*>(&e)) {
    std::string text = fe->code().message();
    if (!fe->path1().empty()) text += ": " + base::path_to_utf8(fe->path1());
    return base::one_line(text, "; ");
  }
  return base::one_line(e.what(), "; ");
}

} // namespace app
