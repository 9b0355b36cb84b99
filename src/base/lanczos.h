// Lanczos-3 resampling of 8-bit images held in memory, for the systems whose image library has no
// resampler of its own (Windows' imaging component scales only with simpler filters). It follows the
// conventions of the libvips build on Linux, so a logo scaled on Windows matches the one scaled there
// within a step or two of the 8-bit scale: pixel centres at +0.5, a kernel widened by the shrink factor
// when reducing, edge pixels repeated outwards, and the colour of transparent pixels kept out of their
// neighbours (scaled premultiplied by alpha). Pure computation; any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace base {

/// Pixels row after row, `channels` 8-bit samples each (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA: the last
/// one of 2 and 4 is alpha), no padding between rows.
struct Image8 {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<std::uint8_t> pixels;
};

/// `image` resampled to `width` x `height` with a Lanczos-3 kernel, separately along rows and columns.
/// Results are rounded to the nearest integer and clamped to 0..255. Throws std::invalid_argument for a
/// size below 1, a channel count outside 1..4 or a pixel vector of the wrong length.
Image8 resize_lanczos3(const Image8& image, int width, int height);

} // namespace base
