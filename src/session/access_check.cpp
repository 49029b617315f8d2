#include "session/access_check.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstdio>

#include "front/cubbet_system.h"
#include "session/host_lookup.h"
#include "session/session_table.h"

namespace cubbet {
namespace {

std::string Ipv4Prefix(const std::string& address) {
  const auto lastDot = address.rfind('.');
  return lastDot == std::string::npos ? std::string() : address.substr(0, lastDot + 1);
}

// The /64 of an IPv6 address, read from the parsed address so that every spelling of one address
// gives the same prefix.
std::string Ipv6Prefix(const std::string& address) {
  const std::string numeric = address.substr(0, address.find('%'));  // without a zone
  in6_addr parsed{};
  if (::inet_pton(AF_INET6, numeric.c_str(), &parsed) != 1) return {};
  if (IN6_IS_ADDR_V4MAPPED(&parsed)) {
    char dotted[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &parsed.s6_addr[12], dotted, sizeof dotted);
    return Ipv4Prefix(dotted);
  }
  std::string prefix;
  for (int group = 0; group < 4; ++group) {
    const unsigned value = (unsigned{parsed.s6_addr[2 * group]} << 8) | parsed.s6_addr[2 * group + 1];
    char text[8];
    std::snprintf(text, sizeof text, "%x:", value);
    prefix += text;
  }
  return prefix;
}

bool AcceptedAtLevel(CubbetSystem& system, std::uint8_t level, const SessionEntry& session,
                     const std::string& address) {
  switch (level) {
    case 0:
      return true;
    case 1:
      if (AddressPrefix(session.ClientAddr) == AddressPrefix(address)) return true;
      if (session.ClientHost == HostNotFoundMarker()) return false;
      return HostDomain(session.ClientHost) == HostDomain(LookupClientHost(system, address));
    case 2:
      return address == session.ClientAddr;
    default:
      return false;
  }
}

}  // namespace

bool CheckAccess(CubbetSystem& system, const SessionRef& session, const std::string& address) {
  if (!session) return false;
  // The address and host of an entry never change, and the entry stays alive through the ref, so
  // no lock is needed to read them.
  const auto config = system.config.Get();
  const std::uint8_t level =
      session.entry->AccessKind == kAdministrator ? config->ConfigSecurity : config->UserSecurity;
  return AcceptedAtLevel(system, level, *session.entry, address);
}

std::string AddressPrefix(const std::string& address) {
  return address.find(':') == std::string::npos ? Ipv4Prefix(address) : Ipv6Prefix(address);
}

std::string HostDomain(const std::string& host) {
  const auto firstDot = host.find('.');
  return firstDot == std::string::npos ? std::string() : host.substr(firstDot + 1);
}

}  // namespace cubbet
