// The one image whose Lanczos-3 reduction the Linux build (against libvips) and the Windows build (under
// wine, against libvips' stored result) both check: 100 x 64 RGBA with smooth ramps, hard edges and
// transparency in steps, reduced to the logo height, 62 x 40. Shared by tests/base and tests/windows.
#pragma once

#include "base/lanczos.h"

#include <cstdlib>
#include <string>

namespace lanczos_pattern {

inline constexpr int kWidth = 100;
inline constexpr int kHeight = 64;
inline constexpr int kTargetWidth = 62;
inline constexpr int kTargetHeight = 40;
/// libvips' result for the pattern, raw RGBA rows, next to the other logo fixtures.
inline constexpr const char* kExpectedFixture = "logo/pattern_62x40_vips_lanczos3.rgba";

inline base::Image8 image() {
  base::Image8 image{kWidth, kHeight, 4, {}};
  image.pixels.reserve(kWidth * kHeight * 4);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool checker = ((x / 8) + (y / 8)) % 2 == 0;
      image.pixels.push_back(static_cast<std::uint8_t>((x * 7 + y * 3) % 256));
      image.pixels.push_back(checker ? 255 : 0);
      image.pixels.push_back(static_cast<std::uint8_t>(y * 4));
      // Opaque on the left, a ramp, then fully transparent red-ish pixels whose colour must not bleed.
      image.pixels.push_back(x < 40 ? 255 : x < 80 ? static_cast<std::uint8_t>(255 - (x - 40) * 6) : 0);
    }
  }
  return image;
}

/// The largest difference of one sample and the mean difference over all samples, where both are opaque
/// enough to have a colour that counts (a pixel of alpha 0 has none).
struct Difference {
  int largest = 0;
  double mean = 0.0;
};

inline Difference compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  Difference difference;
  long long sum = 0;
  std::size_t count = 0;
  for (std::size_t p = 0; p + 3 < a.size() && p + 3 < b.size(); p += 4) {
    const bool colour_counts = a[p + 3] > 8 && b[p + 3] > 8;
    for (std::size_t c = 0; c < 4; ++c) {
      if (c < 3 && !colour_counts) continue;
      const int d = std::abs(int(a[p + c]) - int(b[p + c]));
      difference.largest = std::max(difference.largest, d);
      sum += d;
      ++count;
    }
  }
  difference.mean = count ? double(sum) / count : 0.0;
  return difference;
}

} // namespace lanczos_pattern
