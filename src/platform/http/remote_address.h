#pragma once
// The client's address as the module sees it: IPv4 dotted, IPv6 in its usual text form, and an
// IPv4-mapped IPv6 address (a dual-stack listener's IPv4 client) in plain IPv4 form.
#include <string>

struct sockaddr;

namespace cubbet {

// Empty for a missing address or one of another family.
std::string RemoteAddressText(const sockaddr* address);

// The first four groups of an IPv6 address (its /64) as lower-case hex without leading zeros, each
// followed by ":", read from the parsed address so that every spelling gives the same text; an
// IPv4-mapped address gives its plain IPv4 form; unreadable text (or IPv4) gives the empty text.
std::string Ipv6NetworkPrefix(const std::string& address);

// Whether the address, in the text form above, is one of this machine's loopback addresses: IPv4
// 127.0.0.0/8 or IPv6 ::1. Unreadable text is not.
bool IsLoopbackAddress(const std::string& address);

// Whom the per-client limits count a request against: an IPv4 client by its address, an IPv6 client
// by its /64, since one IPv6 client commonly owns a whole /64. Unreadable IPv6 text stays as it is.
std::string ClientAddressKey(const std::string& address);

}  // namespace cubbet
