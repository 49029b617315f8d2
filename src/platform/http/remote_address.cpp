/*
 * Converts a peer's socket address to text, and works out from such text whether it is loopback
 * and which key counts the client. ClientAddressKey takes text without a colon as it is and sends
 * the rest through Ipv6NetworkPrefix, falling back to the input when that gives nothing.
 */
#include "platform/http/remote_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace cubbet {
namespace {

std::string AddressText(int family, const void* address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (inet_ntop(family, address, text, sizeof text) == nullptr) return {};
  return text;
}

}  // namespace

bool IsLoopbackAddress(const std::string& address) {
  in_addr ipv4;
  if (inet_pton(AF_INET, address.c_str(), &ipv4) == 1) return (ntohl(ipv4.s_addr) >> 24) == 127;
  in6_addr ipv6;
  return inet_pton(AF_INET6, address.c_str(), &ipv6) == 1 && IN6_IS_ADDR_LOOPBACK(&ipv6);
}

std::string RemoteAddressText(const sockaddr* address) {
  if (address == nullptr) return {};
  if (address->sa_family == AF_INET) {
    sockaddr_in ipv4;
    // Copied, not cast, to keep to the aliasing and alignment rules; the caller's storage must
    // hold a whole sockaddr_in.
    std::memcpy(&ipv4, address, sizeof ipv4);
    return AddressText(AF_INET, &ipv4.sin_addr);
  }
  if (address->sa_family == AF_INET6) {
    sockaddr_in6 ipv6;
    std::memcpy(&ipv6, address, sizeof ipv6);
    if (IN6_IS_ADDR_V4MAPPED(&ipv6.sin6_addr)) {
      in_addr mapped;
      std::memcpy(&mapped, &ipv6.sin6_addr.s6_addr[12], sizeof mapped);
      return AddressText(AF_INET, &mapped);
    }
    return AddressText(AF_INET6, &ipv6.sin6_addr);
  }
  return {};
}

std::string Ipv6NetworkPrefix(const std::string& address) {
  const std::string numeric = address.substr(0, address.find('%'));  // without a zone
  in6_addr parsed{};
  if (::inet_pton(AF_INET6, numeric.c_str(), &parsed) != 1) return {};
  if (IN6_IS_ADDR_V4MAPPED(&parsed)) return AddressText(AF_INET, &parsed.s6_addr[12]);
  std::string prefix;
  for (std::size_t group = 0; group < 4; ++group) {
    // The high byte comes first: 0x0d and 0xb8 make 0xdb8, written as "db8:".
    const unsigned value = (unsigned{parsed.s6_addr[2 * group]} << 8) | parsed.s6_addr[2 * group + 1];
    char text[8];
    std::snprintf(text, sizeof text, "%x:", value);
    prefix += text;
  }
  return prefix;
}

std::string ClientAddressKey(const std::string& address) {
  if (address.find(':') == std::string::npos) return address;
  const std::string prefix = Ipv6NetworkPrefix(address);
  return prefix.empty() ? address : prefix;
}

}  // namespace cubbet
