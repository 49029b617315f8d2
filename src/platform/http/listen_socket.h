#pragma once
// The address a daemon of libmicrohttpd listens on, and the port it bound.
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>

namespace cubbet {

union SocketAddress {
  sockaddr any;
  sockaddr_in ipv4;
  sockaddr_in6 ipv6;
};

// An IPv4 or IPv6 literal and a port; std::runtime_error for anything else.
SocketAddress ListenAddress(const std::string& address, std::uint16_t port);
// The port the daemon listens on (the one picked for port 0); 0 when it cannot be read.
std::uint16_t BoundPort(MHD_Daemon* daemon);

}  // namespace cubbet
