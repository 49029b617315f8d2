/*
 * Turns an address literal into the socket address a daemon is started with, and asks a running
 * daemon's socket which port it holds.
 */
#include "platform/http/listen_socket.h"

#include <arpa/inet.h>

#include <stdexcept>

namespace cubbet {

SocketAddress ListenAddress(const std::string& address, std::uint16_t port) {
  SocketAddress socketAddress{};
  if (inet_pton(AF_INET, address.c_str(), &socketAddress.ipv4.sin_addr) == 1) {
    socketAddress.ipv4.sin_family = AF_INET;
    // The structure holds the port in network byte order; BoundPort turns it back with ntohs.
    socketAddress.ipv4.sin_port = htons(port);
    return socketAddress;
  }
  if (inet_pton(AF_INET6, address.c_str(), &socketAddress.ipv6.sin6_addr) == 1) {
    socketAddress.ipv6.sin6_family = AF_INET6;
    socketAddress.ipv6.sin6_port = htons(port);
    return socketAddress;
  }
  throw std::runtime_error("the listen address " + address + " is neither IPv4 nor IPv6");
}

std::uint16_t BoundPort(MHD_Daemon* daemon) {
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_LISTEN_FD);
  SocketAddress bound{};
  socklen_t length = sizeof bound;
  if (info == nullptr || getsockname(info->listen_fd, &bound.any, &length) != 0) return 0;
  // getsockname has written the family, which tells through which member of the union the port is
  // read.
  return ntohs(bound.any.sa_family == AF_INET6 ? bound.ipv6.sin6_port : bound.ipv4.sin_port);
}

}  // namespace cubbet
