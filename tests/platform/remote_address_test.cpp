/*
 * Checks by table the key made from a client's address and the test for a loopback address, with
 * text that is no address among the input.
 */
#include "platform/http/remote_address.h"

#include <gtest/gtest.h>

namespace cubbet {
namespace {

// An IPv6 key keeps the first four groups, in small letters and without leading zeros:
// 2001:0DB8:0:1:ffff:ffff:ffff:ffff gives 2001:db8:0:1:. An IPv4-mapped address shares the key of
// its IPv4 form, and text that is no address is its own key.
TEST(ClientAddressKey, AnIpv4ClientByItsAddressAnIpv6ClientByItsSlash64) {
  const struct {
    const char* address;
    const char* key;
  } cases[] = {
      {"192.0.2.7", "192.0.2.7"},
      {"192.0.2.8", "192.0.2.8"},
      {"2001:db8:0:1::5", "2001:db8:0:1:"},
      {"2001:0DB8:0:1:ffff:ffff:ffff:ffff", "2001:db8:0:1:"},
      {"2001:db8:0:2::5", "2001:db8:0:2:"},
      {"::ffff:192.0.2.7", "192.0.2.7"},
      {"fe80::1%eth0", "fe80:0:0:0:"},
      {"not:an:address", "not:an:address"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.key, ClientAddressKey(c.address)) << c.address;
}

TEST(IsLoopbackAddress, TheWholeOf127Slash8AndIpv6sOneAddressOnly) {
  const struct {
    const char* address;
    bool loopback;
  } cases[] = {
      {"127.0.0.1", true},
      {"127.255.255.254", true},
      {"127.0.0.0", true},
      {"::1", true},
      {"0:0:0:0:0:0:0:1", true},
      {"128.0.0.1", false},
      {"126.255.255.255", false},
      {"192.0.2.7", false},
      {"::", false},
      {"::2", false},
      {"::ffff:127.0.0.1", false},
      {"0.0.0.0", false},
      {"127.0.0.1 ", false},
      {"127.1", false},
      {"localhost", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLoopbackAddress(c.address), c.loopback) << c.address;
}

}  // namespace
}  // namespace cubbet
