// The reachability test over the platform seam: which targets are asked, in which order and with which
// time-out, and when the asking stops. The sockets themselves are the ports' business and are tested
// with them (tests/platform, tests/windows).
#include "network/network_status.h"

#include "fakes/fake_system.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <set>

namespace network {
namespace {

using namespace std::chrono_literals;
using fakes::FakeSystem;
using fakes::RecordedConnect;

TEST(Reachability, TargetsAreTriedInOrderUntilOneConnects) {
  FakeSystem system;
  system.set_reachable("192.0.2.1", 53, false);
  system.set_reachable("192.0.2.3", 443);
  system.set_reachable("192.0.2.4", 53);
  EXPECT_TRUE(_has_internet_connection(
      system, {{"192.0.2.1", 53}, {"192.0.2.2", 53}, {"192.0.2.3", 443}, {"192.0.2.4", 53}}, 1500ms));
  // Each attempt gets the whole time-out, and nothing after the first success is opened.
  EXPECT_EQ(system.connects(), (std::vector<RecordedConnect>{
                                   {"192.0.2.1", 53, 1500ms}, {"192.0.2.2", 53, 1500ms}, {"192.0.2.3", 443, 1500ms}}));
}

TEST(Reachability, NoConnectingTargetMeansOffline) {
  FakeSystem system;
  // Reachable on another port than the one asked is not reachable.
  system.set_reachable("1.1.1.1", 80);
  EXPECT_FALSE(_has_internet_connection(system, connection_targets(), DEFAULT_CONNECTION_TIMEOUT));
  EXPECT_EQ(system.connects(),
            (std::vector<RecordedConnect>{{"1.1.1.1", 53, 2000ms}, {"8.8.8.8", 53, 2000ms}, {"9.9.9.9", 53, 2000ms}}));

  FakeSystem untouched;
  EXPECT_FALSE(_has_internet_connection(untouched, {}, 2s));
  EXPECT_TRUE(untouched.connects().empty());
}

TEST(Reachability, TargetsAreTheDnsPortsOfThreeResolvers) {
  const auto& targets = connection_targets();
  ASSERT_EQ(targets.size(), 3u);
  std::set<std::string> addresses;
  for (const auto& [address, port] : targets) {
    in_addr parsed;
    EXPECT_EQ(inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
    EXPECT_EQ(port, 53);
    addresses.insert(address);
  }
  EXPECT_EQ(addresses.size(), 3u);
}

} // namespace
} // namespace network
