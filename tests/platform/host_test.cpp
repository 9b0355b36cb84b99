#include "platform/system.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(RandomMacAddress, IsA48BitMulticastNumberDrawnAnew) {
  std::set<std::uint64_t> drawn;
  for (int i = 0; i < 16; ++i) {
    const std::uint64_t address = platform::random_mac_address();
    EXPECT_LT(address, 1ULL << 48);
    // The multicast bit of the first byte: no adapter has such an address, so it cannot pass for one.
    EXPECT_TRUE(address & 0x010000000000ULL) << std::hex << address;
    drawn.insert(address);
  }
  EXPECT_GT(drawn.size(), 1u);
}

} // namespace
