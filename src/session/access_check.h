#pragma once
// The access levels: whether a request may use a session, judged by the client's address.
#include <string>

namespace cubbet {

struct SessionState;
struct SessionRef;

// ConfigSecurity applies to a session of AccessKind 0, UserSecurity to all others. Level 0 accepts
// every request, level 2 only the session's own address, level 1 an address of the same prefix or,
// unless the session's host is the DNS marker, a client whose host has the same domain; any other
// level refuses. Holds no lock while it looks up the client's host.
bool CheckAccess(SessionState& state, const SessionRef& session, const std::string& address);

// IPv4 (and any text without ':'): up to and including the last ".", empty without a ".".
// IPv6: the first four groups (the /64) as lower-case hex without leading zeros, each followed by
// ":", read from the parsed address so that every spelling of an address gives the same prefix;
// an IPv4-mapped address gives the prefix of its IPv4 form; unreadable text gives the empty prefix.
std::string AddressPrefix(const std::string& address);

// The text after the first "." of host; empty when it holds no ".".
std::string HostDomain(const std::string& host);

}  // namespace cubbet
