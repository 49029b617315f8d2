/*
 * Exercises the count of open connections per client, with a limit of two in each test. TryCount
 * hands out a Counted that holds one place for as long as it lives, HasRoomFor asks the same
 * question without taking a place, and Open gives the total. The tests keep their Counted objects
 * in a local vector or optional, since dropping one gives its place back at once.
 */
#include "platform/http/client_connections.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cubbet {
namespace {

struct RoomCase {
  std::vector<std::string> open;  // the addresses of the connections already counted
  std::string next;
  bool hasRoom;
};

TEST(ClientConnections, AnIpv4ClientIsCountedByItsAddressAnIpv6ClientByItsSlash64) {
  const RoomCase cases[] = {
      {{"192.0.2.7"}, "192.0.2.7", true},
      {{"192.0.2.7", "192.0.2.7"}, "192.0.2.7", false},
      {{"192.0.2.7", "192.0.2.7"}, "192.0.2.8", true},
      {{"192.0.2.7", "192.0.2.7"}, "::ffff:192.0.2.7", false},
      {{"2001:db8:0:1::5", "2001:db8:0:1::6"}, "2001:db8:0:1:ffff:ffff:ffff:ffff", false},
      {{"2001:db8:0:1::5", "2001:DB8:0000:1:a::1"}, "2001:db8:0:1::5", false},
      {{"2001:db8:0:1::5", "2001:db8:0:1::6"}, "2001:db8:0:2::5", true},
      {{"2001:db8:0:1::5", "2001:db8:0:1::6"}, "2001:db8:0:1::", false},
      {{"2001:db8:0:1::5", "192.0.2.7"}, "2001:db8:0:1::6", true},
  };
  for (const auto& c : cases) {
    ClientConnections clients(2);
    // Declared after clients, so the counts are destroyed first, while the counter they give their
    // places back to still exists.
    std::vector<ClientConnections::Counted> open;
    // The result is dereferenced unchecked, so a case may list no more open connections than fit:
    // at most two per client.
    for (const auto& address : c.open) open.push_back(*clients.TryCount(address));
    EXPECT_EQ(clients.HasRoomFor(c.next), c.hasRoom) << c.next << " after " << c.open.front();
    // Checked and counted in one step, the count agrees with the check.
    EXPECT_EQ(clients.TryCount(c.next).has_value(), c.hasRoom) << c.next << " after " << c.open.front();
  }
}

TEST(ClientConnections, AClosedConnectionGivesItsPlaceBackOnce) {
  ClientConnections clients(2);
  std::optional<ClientConnections::Counted> first = clients.TryCount("2001:db8:0:1::5");
  std::optional<ClientConnections::Counted> second = clients.TryCount("2001:db8:0:1::6");
  // second still holds a value after the move, but its place now belongs to moved. That is why the
  // reset below frees nothing and both places stay taken.
  std::optional<ClientConnections::Counted> moved(std::move(*second));
  second.reset();  // a moved-from count gives nothing back
  EXPECT_FALSE(clients.HasRoomFor("2001:db8:0:1::7"));
  first.reset();
  EXPECT_TRUE(clients.HasRoomFor("2001:db8:0:1::7"));
  const std::optional<ClientConnections::Counted> again = clients.TryCount("2001:db8:0:1::7");
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(clients.TryCount("2001:db8:0:1::5").has_value());
  moved.reset();
  EXPECT_TRUE(clients.HasRoomFor("2001:db8:0:1::5"));
}

TEST(ClientConnections, ATrustedProxyHasNoShareButCountsTowardTheTotal) {
  TrustedProxies proxies;
  proxies.Add(*TrustedProxies::ParseRange("10.0.0.0/8"));
  // Five proxy connections get through a limit of two below, which shows that the limit is not
  // applied to them.
  ClientConnections clients(2, proxies);
  std::vector<ClientConnections::Counted> open;
  for (const char* address : {"10.0.0.1", "10.0.0.1", "10.0.0.1", "::ffff:10.0.0.1", "10.0.0.2"}) {
    EXPECT_TRUE(clients.HasRoomFor(address)) << address;
    std::optional<ClientConnections::Counted> counted = clients.TryCount(address);
    ASSERT_TRUE(counted.has_value()) << address;
    open.push_back(std::move(*counted));
  }
  EXPECT_EQ(clients.Open(), 5u);
  // Any other client keeps its share, in the proxy's neighbourhood too.
  for (const char* address : {"11.0.0.1", "11.0.0.1"}) open.push_back(*clients.TryCount(address));
  EXPECT_FALSE(clients.HasRoomFor("11.0.0.1"));
  EXPECT_FALSE(clients.TryCount("11.0.0.1").has_value());
  open.clear();
  EXPECT_EQ(clients.Open(), 0u);
}

}  // namespace
}  // namespace cubbet
