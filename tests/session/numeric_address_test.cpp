#include "session/numeric_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace cubbet {
namespace {

struct ParsedForm {
  sa_family_t family;
  std::string address;  // the address of the result, as inet_ntop writes it
  std::uint32_t scope;  // AF_INET6 only
};

ParsedForm Describe(const SocketAddress& parsed) {
  char text[INET6_ADDRSTRLEN] = {};
  if (parsed.family() == AF_INET) {
    EXPECT_EQ(parsed.length, sizeof(sockaddr_in));
    sockaddr_in ipv4;
    std::memcpy(&ipv4, &parsed.storage, sizeof ipv4);
    ::inet_ntop(AF_INET, &ipv4.sin_addr, text, sizeof text);
    return {AF_INET, text, 0};
  }
  EXPECT_EQ(parsed.family(), AF_INET6);
  EXPECT_EQ(parsed.length, sizeof(sockaddr_in6));
  sockaddr_in6 ipv6;
  std::memcpy(&ipv6, &parsed.storage, sizeof ipv6);
  ::inet_ntop(AF_INET6, &ipv6.sin6_addr, text, sizeof text);
  return {AF_INET6, text, ipv6.sin6_scope_id};
}

TEST(ParseNumericAddress, BuildsTheSocketAddressThatIsLookedUp) {
  const struct {
    std::string input;
    ParsedForm expected;
  } cases[] = {
      {"192.0.2.1", {AF_INET, "192.0.2.1", 0}},
      {"127.0.0.1", {AF_INET, "127.0.0.1", 0}},
      // An IPv4 client seen through an IPv6 socket is looked up under its IPv4 address.
      {"::ffff:192.0.2.1", {AF_INET, "192.0.2.1", 0}},
      {"::FFFF:c000:0201", {AF_INET, "192.0.2.1", 0}},
      {"2001:db8::1", {AF_INET6, "2001:db8::1", 0}},
      {"::1", {AF_INET6, "::1", 0}},
      {"::192.0.2.1", {AF_INET6, "::192.0.2.1", 0}},
      {"fe80::1%3", {AF_INET6, "fe80::1", 3}},
      // Text that is no address is looked up as the all-ones address.
      {"", {AF_INET, "255.255.255.255", 0}},
      {"cubbet.example.jp", {AF_INET, "255.255.255.255", 0}},
      {"192.0.2.256", {AF_INET, "255.255.255.255", 0}},
      {"2001:db8::zz", {AF_INET, "255.255.255.255", 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const ParsedForm parsed = Describe(ParseNumericAddress(c.input));
    EXPECT_EQ(parsed.family, c.expected.family);
    EXPECT_EQ(parsed.address, c.expected.address);
    EXPECT_EQ(parsed.scope, c.expected.scope);
  }
}

}  // namespace
}  // namespace cubbet
