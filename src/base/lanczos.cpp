#include "base/lanczos.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace base {

namespace {

constexpr double kLobes = 3.0;

double lanczos3(double x) {
  if (x == 0.0) return 1.0;
  if (x <= -kLobes || x >= kLobes) return 0.0;
  const double px = std::numbers::pi * x;
  return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

/// The input samples and their weights that make one output sample along one axis.
struct Tap {
  int first = 0;
  std::vector<double> weights;
};

/// For each of `out_size` output positions, the taps over `in_size` input positions. When reducing, the
/// kernel is widened by the shrink factor, so that every input pixel contributes; indices beyond the
/// edge repeat the edge pixel (the weights of those are folded onto it).
std::vector<Tap> taps_for(int in_size, int out_size) {
  const double shrink = static_cast<double>(in_size) / out_size;
  const double widen = std::max(1.0, shrink);
  const double support = kLobes * widen;
  std::vector<Tap> taps(out_size);
  for (int out = 0; out < out_size; ++out) {
    const double centre = (out + 0.5) * shrink - 0.5;
    const int low = static_cast<int>(std::floor(centre - support)) + 1;
    const int high = static_cast<int>(std::ceil(centre + support)) - 1;
    const int first = std::clamp(low, 0, in_size - 1);
    const int last = std::clamp(high, 0, in_size - 1);
    Tap& tap = taps[out];
    tap.first = first;
    tap.weights.assign(last - first + 1, 0.0);
    double sum = 0.0;
    for (int i = low; i <= high; ++i) {
      const double weight = lanczos3((i - centre) / widen);
      tap.weights[std::clamp(i, 0, in_size - 1) - first] += weight;
      sum += weight;
    }
    for (double& weight : tap.weights) weight /= sum;
  }
  return taps;
}

} // namespace

Image8 resize_lanczos3(const Image8& image, int width, int height) {
  if (width < 1 || height < 1 || image.width < 1 || image.height < 1) {
    throw std::invalid_argument("image sizes must be at least 1 x 1");
  }
  if (image.channels < 1 || image.channels > 4) throw std::invalid_argument("images have 1 to 4 channels");
  const int channels = image.channels;
  if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * channels) {
    throw std::invalid_argument("pixel data does not match the image size");
  }
  const bool has_alpha = channels == 2 || channels == 4;
  const int alpha = channels - 1;

  // Premultiplied, in floating point, so that no rounding happens between the two passes.
  std::vector<double> source(image.pixels.begin(), image.pixels.end());
  if (has_alpha) {
    for (std::size_t p = 0; p < source.size(); p += channels) {
      const double a = source[p + alpha] / 255.0;
      for (int c = 0; c < alpha; ++c) source[p + c] *= a;
    }
  }

  // Columns first (rows keep their input width), then rows.
  const std::vector<Tap> vertical = taps_for(image.height, height);
  const std::size_t in_row = static_cast<std::size_t>(image.width) * channels;
  std::vector<double> tall(static_cast<std::size_t>(height) * in_row, 0.0);
  for (int y = 0; y < height; ++y) {
    const Tap& tap = vertical[y];
    double* out = &tall[y * in_row];
    for (std::size_t k = 0; k < tap.weights.size(); ++k) {
      const double weight = tap.weights[k];
      const double* in = &source[(tap.first + k) * in_row];
      for (std::size_t i = 0; i < in_row; ++i) out[i] += weight * in[i];
    }
  }

  const std::vector<Tap> horizontal = taps_for(image.width, width);
  Image8 result{width, height, channels,
                std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * channels)};
  std::vector<double> sample(channels);
  for (int y = 0; y < height; ++y) {
    const double* row = &tall[y * in_row];
    for (int x = 0; x < width; ++x) {
      const Tap& tap = horizontal[x];
      std::fill(sample.begin(), sample.end(), 0.0);
      for (std::size_t k = 0; k < tap.weights.size(); ++k) {
        const double* in = &row[(tap.first + k) * channels];
        for (int c = 0; c < channels; ++c) sample[c] += tap.weights[k] * in[c];
      }
      if (has_alpha) {
        const double a = std::clamp(sample[alpha], 0.0, 255.0);
        for (int c = 0; c < alpha; ++c) sample[c] = a > 0.0 ? sample[c] * 255.0 / a : 0.0;
        sample[alpha] = a;
      }
      std::uint8_t* out = &result.pixels[(static_cast<std::size_t>(y) * width + x) * channels];
      for (int c = 0; c < channels; ++c) {
        out[c] = static_cast<std::uint8_t>(std::clamp(std::nearbyint(sample[c]), 0.0, 255.0));
      }
    }
  }
  return result;
}

} // namespace base
