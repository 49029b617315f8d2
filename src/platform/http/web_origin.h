#pragma once
// Web origins as a browser compares them: two are the same when their schemes, hosts and ports are,
// the scheme and the host taken in small letters and a port left out taken as the scheme's default.
// Only http and https have origins here; every other text names none, and so no site's.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cubbet {

struct WebOrigin {
  std::string scheme;  // "http" or "https"
  std::string host;    // a name, an IPv4 address, or an IPv6 address in brackets
  std::uint16_t port = 0;

  bool operator==(const WebOrigin&) const = default;
};

// The origin of an absolute http or https URL, as the Origin and the Referer headers write it;
// nothing for "null", a relative reference, another scheme, a user name before the host, or a port
// that is not one.
std::optional<WebOrigin> OriginOfUrl(std::string_view url);

// The origin of a request that reached a server by scheme at authority, the host and the optional
// port of a Host header; nothing when the authority is not one.
std::optional<WebOrigin> OriginOfAuthority(std::string_view scheme, std::string_view authority);

// Whether text is an origin alone, as a browser writes one and an operator names a site:
// scheme "://" host, and ":" port when the port is given; no path, no query.
bool IsSerializedOrigin(std::string_view text);

}  // namespace cubbet
