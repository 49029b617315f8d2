#pragma once
// The proxies that the operator trusts to name the client of a request (--trusted-proxy): ranges
// ADDR[/BITS] of IPv4 and IPv6 addresses. An IPv4 range holds the IPv4-mapped IPv6 spellings of its
// addresses too, as a dual-stack listener sees its IPv4 peers.
#include <optional>
#include <string_view>
#include <vector>

#include "platform/http/ip_address.h"

namespace cubbet {

class TrustedProxies {
 public:
  // A range in the IPv4-mapped form of its addresses, of bits counted there.
  struct Range {
    IpAddress network;
    unsigned bits = IpAddress::kBits;
  };

  // ADDR alone is the one address; BITS is at most 32 for an IPv4 address and 128 for an IPv6 one.
  // Bits of ADDR past BITS do not matter. Nothing for any other text.
  static std::optional<Range> ParseRange(std::string_view text);

  void Add(const Range& range) { ranges_.push_back(range); }
  bool Contains(const IpAddress& address) const;
  bool Contains(std::string_view address) const;  // numeric text; unreadable text is in no range
  bool Empty() const { return ranges_.empty(); }

 private:
  std::vector<Range> ranges_;
};

}  // namespace cubbet
