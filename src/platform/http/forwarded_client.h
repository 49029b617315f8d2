#pragma once
// Whom a request comes from. A request whose peer is a trusted proxy names its client in
// X-Forwarded-For, to which every proxy on the way appends the address that it was reached from:
// read from the right, the first address that is not itself a trusted proxy is the one that the
// nearest untrusted hop connected from, which no client can choose. What lies left of it is the
// client's own say and is never read. X-Real-IP, which a proxy sets and a client may send just as
// well, is not read at all.
#include <string>
#include <utility>
#include <vector>

#include "platform/http/trusted_proxies.h"

namespace cubbet {

// The client's address in the form of RemoteAddressText. The peer's own address unless the peer is a
// trusted proxy that forwarded X-Forwarded-For (several such headers read as one list, in their
// order) whose addresses up to that client's are all readable; every address of the list a trusted
// proxy, the left-most is the client.
std::string ForwardedClientAddress(const std::string& peer,
                                   const std::vector<std::pair<std::string, std::string>>& headers,
                                   const TrustedProxies& trusted);

}  // namespace cubbet
