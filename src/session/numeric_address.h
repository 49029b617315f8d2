#pragma once
// A client address in numeric form, turned into the socket address that a reverse lookup asks
// about.
#include <sys/socket.h>

#include <string>

namespace cubbet {

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;

  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
  sa_family_t family() const { return storage.ss_family; }
};

// Dotted IPv4 text gives an AF_INET address. IPv6 text, with an optional "%scope" (an interface
// name or number), gives an AF_INET6 address, except that an IPv4-mapped address ("::ffff:a.b.c.d")
// gives its IPv4 address, under which its reverse entry is kept. Any other text gives
// 255.255.255.255, the all-ones address that the system has always looked up for an unreadable one.
SocketAddress ParseNumericAddress(const std::string& address);

}  // namespace cubbet
