// The Windows build's Lanczos-3 reduction of the shared pattern against libvips' result of it, stored
// by the Linux build: the logo scaled on Windows is the logo scaled on Linux, within the same tolerance
// that the Linux build holds its own result to (tests/base/lanczos_test.cpp).
#include "base/lanczos.h"
#include "base/lanczos_pattern.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

TEST(Lanczos3OnWindows, ReducesThePatternAsLibvipsDoesOnLinux) {
  std::ifstream in(std::string(QUORVEL_FIXTURES_DIR) + "/" + lanczos_pattern::kExpectedFixture, std::ios::binary);
  ASSERT_TRUE(in) << QUORVEL_FIXTURES_DIR;
  const std::vector<std::uint8_t> linux_result{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const base::Image8 ours =
      base::resize_lanczos3(lanczos_pattern::image(), lanczos_pattern::kTargetWidth, lanczos_pattern::kTargetHeight);
  ASSERT_EQ(ours.pixels.size(), linux_result.size());
  const lanczos_pattern::Difference difference = lanczos_pattern::compare(ours.pixels, linux_result);
  EXPECT_LE(difference.largest, 2);
  EXPECT_LE(difference.mean, 0.25);
}

} // namespace
