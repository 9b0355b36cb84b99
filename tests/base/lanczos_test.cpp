// Lanczos-3 resampling: the reduction of one pattern image agrees with libvips' (the Linux build's
// scaler) and with libvips' stored result, which the Windows build checks under wine; and the properties
// any resampler must keep.
#include "base/lanczos.h"
#include "base/lanczos_pattern.h"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <fstream>
#include <iterator>

namespace {

using base::Image8;

/// libvips' reduction as the logo code does it on Linux: premultiplied, Lanczos-3, rounded back to 8 bits.
std::vector<std::uint8_t> libvips_reduction(const Image8& image, int width, int height) {
  // The static makes libvips start once per process, however often this helper is called.
  // VIPS_INIT returns 0 on success.
  static const bool started = VIPS_INIT("lanczos_test") == 0;
  EXPECT_TRUE(started);
  // libvips wraps this memory without copying it, so image.pixels must stay alive and unchanged
  // until the pipeline has been evaluated.
  VipsImage* in = vips_image_new_from_memory(image.pixels.data(), image.pixels.size(), image.width, image.height,
                                             image.channels, VIPS_FORMAT_UCHAR);
  // Starting with null pointers lets the clean-up loop below skip slots that no step has filled.
  VipsImage* steps[6] = {};
  // Colour is weighted by alpha before the filter mixes neighbours; otherwise the hidden colour of
  // transparent pixels would leak into visible ones.
  EXPECT_EQ(vips_premultiply(in, &steps[0], nullptr), 0);
  // The two directions need their own factors: for the pattern they are 62/100 = 0.62 and 40/64 =
  // 0.625. Without "vscale" the horizontal factor would serve for both and the height could come
  // out wrong.
  EXPECT_EQ(vips_resize(steps[0], &steps[1], double(width) / image.width, "vscale", double(height) / image.height,
                        "kernel", VIPS_KERNEL_LANCZOS3, nullptr),
            0);
  EXPECT_EQ(vips_unpremultiply(steps[1], &steps[2], nullptr), 0);
  // The cast to 8 bits drops the fraction, so rounding has to come first: 199.7 would otherwise
  // end as 199 instead of 200.
  EXPECT_EQ(vips_round(steps[2], &steps[3], VIPS_OPERATION_ROUND_RINT, nullptr), 0);
  EXPECT_EQ(vips_cast(steps[3], &steps[4], VIPS_FORMAT_UCHAR, nullptr), 0);
  EXPECT_EQ(vips_image_get_width(steps[4]), width);
  EXPECT_EQ(vips_image_get_height(steps[4]), height);
  size_t size = 0;
  // Writing to memory runs the whole pipeline and returns a buffer that the caller owns. It is
  // copied into the vector and then released with g_free, as it comes from GLib's allocator.
  void* memory = vips_image_write_to_memory(steps[4], &size);
  std::vector<std::uint8_t> pixels(static_cast<std::uint8_t*>(memory), static_cast<std::uint8_t*>(memory) + size);
  g_free(memory);
  for (VipsImage* step : steps) {
    if (step) g_object_unref(step);
  }
  g_object_unref(in);
  return pixels;
}

// Opened as binary, so that no byte is translated as a line end. A file that cannot be opened
// yields an empty vector, which the size check in the test below catches.
std::vector<std::uint8_t> expected_fixture() {
  std::ifstream in(std::string(QUORVEL_FIXTURES_DIR) + "/" + lanczos_pattern::kExpectedFixture, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Lanczos3, ReducesThePatternAsLibvipsDoesAndAsItsStoredResultSays) {
  const Image8 pattern = lanczos_pattern::image();
  const Image8 ours = base::resize_lanczos3(pattern, lanczos_pattern::kTargetWidth, lanczos_pattern::kTargetHeight);
  ASSERT_EQ(ours.width, lanczos_pattern::kTargetWidth);
  ASSERT_EQ(ours.height, lanczos_pattern::kTargetHeight);
  // compare() stops at the end of the shorter buffer, so a wrong size has to fail here, before the
  // differences are judged. The expected size is 9920 bytes.
  ASSERT_EQ(ours.pixels.size(), std::size_t(62 * 40 * 4));

  const std::vector<std::uint8_t> vips =
      libvips_reduction(pattern, lanczos_pattern::kTargetWidth, lanczos_pattern::kTargetHeight);
  // Small rounding differences between the two implementations are allowed: two steps of 255 for a
  // single sample, and a quarter of a step on average.
  const lanczos_pattern::Difference from_vips = lanczos_pattern::compare(ours.pixels, vips);
  EXPECT_LE(from_vips.largest, 2);
  EXPECT_LE(from_vips.mean, 0.25);

  // The stored result the Windows build compares with is this libvips' result.
  const std::vector<std::uint8_t> stored = expected_fixture();
  // Without this check an empty or truncated fixture could pass, since compare() reports a largest
  // difference of 0 when it has no samples.
  ASSERT_EQ(stored.size(), vips.size());
  EXPECT_LE(lanczos_pattern::compare(stored, vips).largest, 1);
}

TEST(Lanczos3, TransparentPixelsLendNoColourToTheirNeighbours) {
  // Left half opaque red, right half transparent green: no green may appear anywhere.
  Image8 image{20, 10, 4, {}};
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x) {
      const bool left = x < 10;
      image.pixels.insert(image.pixels.end(), {std::uint8_t(left ? 255 : 0), std::uint8_t(left ? 0 : 255), 0,
                                               std::uint8_t(left ? 255 : 0)});
    }
  }
  // One reduction and one enlargement, because the filter covers a different number of source
  // pixels in each.
  for (const auto& [width, height] : {std::pair{7, 4}, std::pair{40, 20}}) {
    const Image8 out = base::resize_lanczos3(image, width, height);
    for (std::size_t p = 0; p < out.pixels.size(); p += 4) {
      // A fully transparent result pixel has no visible colour, so its colour samples may hold
      // anything.
      if (out.pixels[p + 3] == 0) continue;
      EXPECT_EQ(out.pixels[p + 1], 0) << width << "x" << height << " pixel " << p / 4;
      // Red has to be exactly 255 even where alpha is partial: only red pixels contribute, so
      // dividing by the mixed alpha must restore their full value.
      EXPECT_EQ(out.pixels[p], 255) << width << "x" << height << " pixel " << p / 4;
    }
  }
}

// An even image comes back unchanged only if the filter weights add up to one everywhere, at the
// borders too, and if premultiplied values keep their fraction. For example, 200 at alpha 128 is
// about 100.4 premultiplied; rounding that to 100 would give back 199.
TEST(Lanczos3, AnEvenColourStaysExactlyThatColourAtEverySizeAndLayout) {
  struct Case {
    int channels, in_width, in_height, width, height;
  };
  // The sizes cover reductions, strong enlargements, a single source pixel and an exact halving,
  // with each layout from one to four channels.
  for (const Case& c : {Case{1, 13, 9, 5, 3}, Case{2, 1, 1, 6, 40}, Case{3, 300, 200, 62, 40}, Case{4, 3, 2, 64, 40},
                        Case{4, 50, 80, 25, 40}}) {
    Image8 image{c.in_width, c.in_height, c.channels, {}};
    // Grey and alpha, or colour and alpha: the alpha sample is always 128, half transparent.
    const std::vector<std::uint8_t> colour =
        c.channels == 2 ? std::vector<std::uint8_t>{200, 128} : std::vector<std::uint8_t>{200, 17, 99, 128};
    for (int i = 0; i < c.in_width * c.in_height; ++i) {
      // Layouts with fewer channels take the front of the list: one channel uses 200 alone, three
      // use 200, 17 and 99.
      for (int k = 0; k < c.channels; ++k) image.pixels.push_back(colour[k]);
    }
    const Image8 out = base::resize_lanczos3(image, c.width, c.height);
    ASSERT_EQ(out.pixels.size(), std::size_t(c.width * c.height * c.channels));
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
      // Samples are interleaved, so the index modulo the channel count picks the expected value.
      // ASSERT ends the test at the first wrong sample instead of reporting thousands.
      ASSERT_EQ(out.pixels[i], colour[i % c.channels])
          << c.channels << " channels, " << c.width << "x" << c.height << " sample " << i;
    }
  }
}

TEST(Lanczos3, RefusesSizesLayoutsAndPixelDataThatDoNotFit) {
  // Valid on its own, with 2 x 2 x 3 = 12 bytes, so the two calls that use it can fail only
  // because of the target size.
  const Image8 good{2, 2, 3, std::vector<std::uint8_t>(12, 7)};
  EXPECT_THROW(base::resize_lanczos3(good, 0, 5), std::invalid_argument);
  EXPECT_THROW(base::resize_lanczos3(good, 5, -1), std::invalid_argument);
  // Each of these images breaks one rule. Here 20 bytes do fit 2 x 2 x 5, so the channel count is
  // what must be refused; the next has 11 bytes where 12 are needed; the last has no width,
  // although its empty pixel data agrees with that.
  EXPECT_THROW(base::resize_lanczos3(Image8{2, 2, 5, std::vector<std::uint8_t>(20)}, 1, 1), std::invalid_argument);
  EXPECT_THROW(base::resize_lanczos3(Image8{2, 2, 3, std::vector<std::uint8_t>(11)}, 1, 1), std::invalid_argument);
  EXPECT_THROW(base::resize_lanczos3(Image8{0, 2, 3, {}}, 1, 1), std::invalid_argument);
}

} // namespace
