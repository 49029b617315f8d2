#pragma once
// An IPv4 or IPv6 address read from its numeric text. An IPv4 address is held in its IPv4-mapped
// IPv6 form, so that a dual-stack listener's IPv4 client and the same client named in IPv4 are one
// address, and a range of one family is compared with addresses of both spellings alike.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cubbet {

struct IpAddress {
  static constexpr unsigned kBits = 128;
  static constexpr unsigned kIpv4Bits = 32;

  std::array<std::uint8_t, 16> bytes{};

  // Dotted IPv4 or IPv6 text alone: no brackets, no port, no zone; nothing for anything else.
  static std::optional<IpAddress> Parse(std::string_view text);

  bool IsIpv4() const;  // an IPv4 address, however it was spelled
  // IPv4 dotted, IPv6 in its usual short form: as the server names a client.
  std::string Text() const;
  // Whether the first bits of both are the same.
  bool SharesPrefix(const IpAddress& other, unsigned bits) const;

  bool operator==(const IpAddress&) const = default;
};

}  // namespace cubbet
