#include "session/access_check.h"

#include <cstdint>

#include "platform/http/remote_address.h"
#include "session/host_lookup.h"
#include "session/session_state.h"
#include "session/session_table.h"

namespace cubbet {
namespace {

std::string Ipv4Prefix(const std::string& address) {
  const auto lastDot = address.rfind('.');
  return lastDot == std::string::npos ? std::string() : address.substr(0, lastDot + 1);
}

bool AcceptedAtLevel(SessionState& state, std::uint8_t level, const SessionEntry& session, const std::string& address) {
  switch (level) {
    case 0:
      return true;
    case 1:
      if (AddressPrefix(session.ClientAddr) == AddressPrefix(address)) return true;
      if (session.ClientHost == HostNotFoundMarker()) return false;
      return HostDomain(session.ClientHost) == HostDomain(LookupClientHost(state, address));
    case 2:
      return address == session.ClientAddr;
    default:
      return false;
  }
}

}  // namespace

bool CheckAccess(SessionState& state, const SessionRef& session, const std::string& address) {
  if (!session) return false;
  // The address and host of an entry never change, and the entry stays alive through the ref, so
  // no lock is needed to read them.
  const auto config = state.config.Get();
  const std::uint8_t level =
      session.entry->Binding.load().AccessKind == kAdministrator ? config->ConfigSecurity : config->UserSecurity;
  return AcceptedAtLevel(state, level, *session.entry, address);
}

std::string AddressPrefix(const std::string& address) {
  if (address.find(':') == std::string::npos) return Ipv4Prefix(address);
  // An IPv4-mapped address has the prefix of its IPv4 form.
  const std::string prefix = Ipv6NetworkPrefix(address);
  return prefix.find(':') == std::string::npos ? Ipv4Prefix(prefix) : prefix;
}

std::string HostDomain(const std::string& host) {
  const auto firstDot = host.find('.');
  return firstDot == std::string::npos ? std::string() : host.substr(firstDot + 1);
}

}  // namespace cubbet
