#pragma once
// The client's address as the module sees it: IPv4 dotted, IPv6 in its usual text form, and an
// IPv4-mapped IPv6 address (a dual-stack listener's IPv4 client) in plain IPv4 form.
#include <string>

struct sockaddr;

namespace cubbet {

// Empty for a missing address or one of another family.
std::string RemoteAddressText(const sockaddr* address);

}  // namespace cubbet
