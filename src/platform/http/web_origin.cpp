#include "platform/http/web_origin.h"

#include <algorithm>
#include <charconv>

#include "platform/ascii_case.h"

namespace cubbet {
namespace {

constexpr std::string_view kSchemeEnd = "://";
constexpr std::uint32_t kHighestPort = 65535;

std::optional<std::uint16_t> DefaultPort(std::string_view scheme) {
  if (EqualsNoCase(scheme, "http")) return 80;
  if (EqualsNoCase(scheme, "https")) return 443;
  return std::nullopt;
}

bool IsAsciiAlphanumeric(char c) { return (c >= '0' && c <= '9') || (AsciiLower(c) >= 'a' && AsciiLower(c) <= 'z'); }

// The bytes of a host name as a browser sends it (international names in their ASCII form). A user
// name ("@"), a blank or a separator of a header's list can then never pass for a part of a host.
bool IsNameByte(char c) { return IsAsciiAlphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

bool IsAddressByte(char c) {
  return (c >= '0' && c <= '9') || (AsciiLower(c) >= 'a' && AsciiLower(c) <= 'f') || c == ':' || c == '.';
}

bool IsHost(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    const std::string_view address = host.substr(1, host.size() - 2);
    return !address.empty() && std::ranges::all_of(address, IsAddressByte);
  }
  return !host.empty() && std::ranges::all_of(host, IsNameByte);
}

// The port after the host's ":", or the default when there is none or it is empty.
std::optional<std::uint16_t> PortOf(std::string_view digits, std::uint16_t defaultPort) {
  if (digits.empty()) return defaultPort;
  std::uint32_t port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (error != std::errc() || end != digits.data() + digits.size() || port > kHighestPort) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

}  // namespace

std::optional<WebOrigin> OriginOfAuthority(std::string_view scheme, std::string_view authority) {
  const std::optional<std::uint16_t> defaultPort = DefaultPort(scheme);
  if (!defaultPort) return std::nullopt;
  // An IPv6 address holds colons of its own: the port's colon is the one after its bracket.
  std::size_t hostEnd = std::min(authority.find(':'), authority.size());
  if (authority.starts_with('[')) {
    const std::size_t bracket = authority.find(']');
    if (bracket == std::string_view::npos) return std::nullopt;
    hostEnd = bracket + 1;
  }
  const std::string_view host = authority.substr(0, hostEnd);
  std::string_view rest = authority.substr(host.size());
  if (!IsHost(host) || (!rest.empty() && !rest.starts_with(':'))) return std::nullopt;
  if (!rest.empty()) rest.remove_prefix(1);
  const std::optional<std::uint16_t> port = PortOf(rest, *defaultPort);
  if (!port) return std::nullopt;
  return WebOrigin{AsciiLowered(scheme), AsciiLowered(host), *port};
}

std::optional<WebOrigin> OriginOfUrl(std::string_view url) {
  const std::size_t schemeEnd = url.find(kSchemeEnd);
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  const std::string_view rest = url.substr(schemeEnd + kSchemeEnd.size());
  return OriginOfAuthority(url.substr(0, schemeEnd), rest.substr(0, rest.find_first_of("/?#")));
}

bool IsSerializedOrigin(std::string_view text) {
  const std::size_t schemeEnd = text.find(kSchemeEnd);
  if (schemeEnd == std::string_view::npos || text.ends_with(':')) return false;
  const std::string_view authority = text.substr(schemeEnd + kSchemeEnd.size());
  return authority.find_first_of("/?#") == std::string_view::npos &&
         OriginOfAuthority(text.substr(0, schemeEnd), authority).has_value();
}

}  // namespace cubbet
