/*
 * Follows a range from text to use: ParseRange gives a range or nothing, Add collects it, and
 * Contains looks an address up among those collected. IPv4 and IPv4-mapped IPv6 spellings are
 * treated as one family throughout.
 */
#include "platform/http/trusted_proxies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cubbet {
namespace {

TEST(TrustedProxies, ARangeIsAnAddressWithAnOptionalCountOfBitsWithinItsFamily) {
  const struct {
    const char* text;
    bool taken;
  } cases[] = {
      {"127.0.0.1", true},
      {"10.0.0.0/8", true},
      {"0.0.0.0/0", true},
      {"192.0.2.0/32", true},
      {"::1", true},
      {"fd00::/8", true},
      {"::/0", true},
      {"2001:db8::/128", true},
      {"::ffff:10.0.0.0/104", true},
      {"10.0.0.0/33", false},
      {"fd00::/129", false},
      {"10.0.0.0/", false},
      {"10.0.0.0/-1", false},
      {"10.0.0.0/+8", false},
      {"10.0.0.0/8/8", false},
      {"10.0.0.0/8 ", false},
      {"10.0.0/8", false},
      {"localhost", false},
      {"[::1]", false},
      {"fe80::1%eth0", false},
      {"", false},
      {"/8", false},
  };
  for (const auto& c : cases) EXPECT_EQ(TrustedProxies::ParseRange(c.text).has_value(), c.taken) << c.text;
}

TEST(TrustedProxies, AnAddressIsTrustedWithinARangeOfItsFamilyInEitherSpellingOfIpv4) {
  TrustedProxies trusted;
  for (const char* range : {"127.0.0.1", "10.1.0.0/16", "192.0.2.77/24", "fd00:0:0:7::/64", "::ffff:172.16.0.0/108"}) {
    trusted.Add(*TrustedProxies::ParseRange(range));
  }
  const struct {
    const char* address;
    bool trusted;
  } cases[] = {
      {"127.0.0.1", true},        {"127.0.0.2", false},
      {"::ffff:127.0.0.1", true},  // a dual-stack listener's IPv4 peer
      {"10.1.255.254", true},     {"10.2.0.1", false},
      {"192.0.2.1", true},  // the bits of the address past the count do not matter
      {"192.0.3.1", false},       {"fd00:0:0:7:1:2:3:4", true},
      {"FD00::7:0:0:0:1", true},  {"fd00:0:0:8::1", false},
      {"172.16.9.9", true},  // an IPv4-mapped range holds the IPv4 spelling too
      {"172.32.0.1", false},      {"::1", false},
      {"::127.0.0.1", false},  // IPv4-compatible is not IPv4-mapped
      {"not an address", false},  {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(trusted.Contains(c.address), c.trusted) << c.address;
  // Without a range nothing is trusted, not even loopback.
  EXPECT_FALSE(TrustedProxies().Contains("127.0.0.1"));
}

}  // namespace
}  // namespace cubbet
