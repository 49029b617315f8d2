/*
 * Parses the operator's ranges and tests addresses against them. Both sides go through IpAddress,
 * so one prefix comparison serves IPv4 and IPv6 alike, and an empty list contains nothing.
 */
#include "platform/http/trusted_proxies.h"

#include <algorithm>
#include <charconv>

namespace cubbet {

std::optional<TrustedProxies::Range> TrustedProxies::ParseRange(std::string_view text) {
  const std::size_t slash = text.find('/');
  const std::optional<IpAddress> network = IpAddress::Parse(text.substr(0, slash));
  if (!network) return std::nullopt;
  // An IPv4 address written as such counts its bits within its 32; an IPv4-mapped one within 128.
  const bool writtenAsIpv4 = text.substr(0, slash).find(':') == std::string_view::npos;
  const unsigned familyBits = writtenAsIpv4 ? IpAddress::kIpv4Bits : IpAddress::kBits;
  unsigned bits = familyBits;
  if (slash != std::string_view::npos) {
    const std::string_view digits = text.substr(slash + 1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bits);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || bits > familyBits) {
      return std::nullopt;
    }
  }
  return Range{*network, bits + (IpAddress::kBits - familyBits)};
}

bool TrustedProxies::Contains(const IpAddress& address) const {
  return std::ranges::any_of(ranges_,
                             [&](const Range& range) { return address.SharesPrefix(range.network, range.bits); });
}

bool TrustedProxies::Contains(std::string_view address) const {
  const std::optional<IpAddress> parsed = IpAddress::Parse(address);
  return parsed && Contains(*parsed);
}

}  // namespace cubbet
