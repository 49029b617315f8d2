/*
 * Turns address text into a socket address by trying IPv4, then IPv6 without its scope, then
 * falling back to all-ones. Each path ends in Wrap, which copies the concrete structure into
 * generic storage and records its length.
 */
#include "session/numeric_address.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace cubbet {
namespace {

template <class Address>
SocketAddress Wrap(const Address& address) {
  static_assert(sizeof(Address) <= sizeof(sockaddr_storage));
  SocketAddress result;
  std::memcpy(&result.storage, &address, sizeof address);
  result.length = sizeof address;
  return result;
}

SocketAddress Ipv4Address(const in_addr& address) {
  sockaddr_in ipv4{};
  ipv4.sin_family = AF_INET;
  ipv4.sin_addr = address;
  return Wrap(ipv4);
}

// The scope of a link-local address: a number, or the name of an interface (0 when unknown).
std::uint32_t ScopeId(std::string_view scope) {
  std::uint32_t number = 0;
  const char* end = scope.data() + scope.size();
  const auto parsed = std::from_chars(scope.data(), end, number);
  // The number must fill the whole text: "2" is scope 2, while "2x" is looked up as an interface
  // name.
  if (parsed.ec == std::errc() && parsed.ptr == end) return number;
  return ::if_nametoindex(std::string(scope).c_str());
}

}  // namespace

SocketAddress ParseNumericAddress(const std::string& address) {
  in_addr ipv4{};
  if (::inet_pton(AF_INET, address.c_str(), &ipv4) == 1) return Ipv4Address(ipv4);

  // Without a "%" this is npos, and substr(0, npos) below yields the whole text.
  const std::size_t scopeMark = address.find('%');
  in6_addr ipv6{};
  if (::inet_pton(AF_INET6, address.substr(0, scopeMark).c_str(), &ipv6) == 1) {
    if (IN6_IS_ADDR_V4MAPPED(&ipv6)) {
      // The last 4 of the 16 bytes are the IPv4 address, already in network order.
      std::memcpy(&ipv4, &ipv6.s6_addr[12], sizeof ipv4);
      return Ipv4Address(ipv4);
    }
    sockaddr_in6 target{};
    target.sin6_family = AF_INET6;
    target.sin6_addr = ipv6;
    if (scopeMark != std::string::npos) {
      target.sin6_scope_id = ScopeId(std::string_view(address).substr(scopeMark + 1));
    }
    return Wrap(target);
  }

  ipv4.s_addr = htonl(INADDR_NONE);
  return Ipv4Address(ipv4);
}

}  // namespace cubbet
