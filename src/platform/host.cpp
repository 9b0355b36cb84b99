// Host facts that both ports share.
#include "platform/system.h"

#include <random>

namespace platform {

std::uint64_t random_mac_address() {
  std::random_device rd;
  std::uint64_t value = (static_cast<std::uint64_t>(rd()) << 32) | rd();
  return (value & 0xFFFFFFFFFFFFULL) | 0x010000000000ULL; // multicast bit: not a real adapter address
}

} // namespace platform
