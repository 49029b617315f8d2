/*
 * Checks which address counts as the client when a request comes through proxies.
 * ForwardedClientAddress uses the X-Forwarded-For hops only if the peer itself lies in the trusted
 * ranges; it then passes over trusted hops from right to left and takes the first other one. If it
 * meets a hop on the way that it cannot read, the peer stays the client. The first test covers the
 * choice among the hops, the second the cases that fall back to the peer.
 */
#include "platform/http/forwarded_client.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace cubbet {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// ParseRange is dereferenced unchecked, so each text must be a valid range; a plain address
// without a prefix length is accepted as well.
TrustedProxies Trusted(const std::vector<std::string>& ranges) {
  TrustedProxies trusted;
  for (const auto& range : ranges) trusted.Add(*TrustedProxies::ParseRange(range));
  return trusted;
}

TEST(ForwardedClientAddress, TheRightMostHopThatIsNoTrustedProxyIsTheClient) {
  const TrustedProxies trusted = Trusted({"127.0.0.1", "10.0.0.0/8", "fd00::/8"});
  const struct {
    const char* what;
    std::string peer;
    Headers headers;
    std::string client;
  } cases[] = {
      {"a proxy's one hop", "127.0.0.1", {{"X-Forwarded-For", "203.0.113.5"}}, "203.0.113.5"},
      {"what the client claimed lies left of what the proxy saw",
       "127.0.0.1",
       {{"X-Forwarded-For", "198.51.100.1, 203.0.113.5"}},
       "203.0.113.5"},
      {"trusted hops are passed over",
       "127.0.0.1",
       {{"x-forwarded-for", "203.0.113.5,10.2.3.4 ,\t10.9.9.9"}},
       "203.0.113.5"},
      {"an IPv6 client in its usual form", "127.0.0.1", {{"X-Forwarded-For", "2001:DB8:0:0::0001"}}, "2001:db8::1"},
      {"an IPv4-mapped client in IPv4 form", "127.0.0.1", {{"X-Forwarded-For", "::ffff:203.0.113.5"}}, "203.0.113.5"},
      {"an IPv6 proxy", "fd00::1", {{"X-Forwarded-For", "203.0.113.5"}}, "203.0.113.5"},
      {"several headers are one list in their order",
       "127.0.0.1",
       {{"X-Forwarded-For", "203.0.113.5"}, {"Host", "x"}, {"X-Forwarded-For", "198.51.100.1, 10.0.0.2"}},
       "198.51.100.1"},
      {"every hop a trusted proxy: the farthest is the client",
       "127.0.0.1",
       {{"X-Forwarded-For", "10.0.0.7, 10.0.0.2"}},
       "10.0.0.7"},
      {"garbage left of the client is never read",
       "127.0.0.1",
       {{"X-Forwarded-For", "<script>, 203.0.113.5"}},
       "203.0.113.5"},
  };
  // In the case of the passed-over hops, the two right-hand addresses fall in the trusted /8
  // range, the blank and the tab around them are dropped, and the left-most hop remains as the
  // client.
  for (const auto& c : cases) EXPECT_EQ(ForwardedClientAddress(c.peer, c.headers, trusted), c.client) << c.what;
}

TEST(ForwardedClientAddress, ThePeerStaysTheClientUnlessATrustedProxyForwardedAReadableHop) {
  // A /8 range fixes the first eight bits of the address, so a peer that starts with 11 lies just
  // outside the one that starts with 10.
  const TrustedProxies trusted = Trusted({"127.0.0.1", "10.0.0.0/8"});
  const struct {
    const char* what;
    std::string peer;
    Headers headers;
  } cases[] = {
      {"an untrusted peer", "192.0.2.9", {{"X-Forwarded-For", "203.0.113.5"}}},
      {"an untrusted peer in a trusted range's neighbourhood", "11.0.0.1", {{"X-Forwarded-For", "203.0.113.5"}}},
      {"no header", "127.0.0.1", {{"Host", "x"}}},
      {"an empty header", "127.0.0.1", {{"X-Forwarded-For", " "}}},
      {"X-Real-IP is not read", "127.0.0.1", {{"X-Real-IP", "203.0.113.5"}}},
      {"X-Real-IP beside an unreadable list", "127.0.0.1", {{"X-Real-IP", "203.0.113.5"}, {"X-Forwarded-For", "x"}}},
      {"a name", "127.0.0.1", {{"X-Forwarded-For", "client.example.org"}}},
      {"an address with a port", "127.0.0.1", {{"X-Forwarded-For", "203.0.113.5:4711"}}},
      {"an IPv6 address in brackets", "127.0.0.1", {{"X-Forwarded-For", "[2001:db8::1]"}}},
      {"an empty hop at the right", "127.0.0.1", {{"X-Forwarded-For", "203.0.113.5,"}}},
      {"an unreadable hop right of the client", "127.0.0.1", {{"X-Forwarded-For", "203.0.113.5, unknown, 10.0.0.2"}}},
      {"the Forwarded header is not read", "127.0.0.1", {{"Forwarded", "for=203.0.113.5"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ForwardedClientAddress(c.peer, c.headers, trusted), c.peer) << c.what;
  // With an empty set no peer is trusted, so the header has no effect even when it comes from
  // loopback.
  EXPECT_EQ(ForwardedClientAddress("127.0.0.1", {{"X-Forwarded-For", "203.0.113.5"}}, TrustedProxies()), "127.0.0.1");
}

}  // namespace
}  // namespace cubbet
