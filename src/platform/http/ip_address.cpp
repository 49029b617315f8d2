/*
 * Converts addresses between text and one 16-byte form in network byte order, and compares their
 * leading bits. Parse puts an IPv4 address behind the mapped prefix; IsIpv4 looks for that prefix,
 * and Text picks the family to write by it.
 */
#include "platform/http/ip_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace cubbet {
namespace {

constexpr std::array<std::uint8_t, 12> kIpv4MappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
constexpr std::size_t kIpv4Offset = kIpv4MappedPrefix.size();
constexpr unsigned kByteBits = 8;

}  // namespace

std::optional<IpAddress> IpAddress::Parse(std::string_view text) {
  // inet_pton needs a terminated string, which a view does not promise.
  const std::string numeric(text);
  IpAddress address;
  in_addr ipv4{};
  if (::inet_pton(AF_INET, numeric.c_str(), &ipv4) == 1) {
    std::copy(kIpv4MappedPrefix.begin(), kIpv4MappedPrefix.end(), address.bytes.begin());
    std::memcpy(address.bytes.data() + kIpv4Offset, &ipv4, sizeof ipv4);
    return address;
  }
  in6_addr ipv6{};
  if (::inet_pton(AF_INET6, numeric.c_str(), &ipv6) == 1) {
    std::memcpy(address.bytes.data(), &ipv6, sizeof ipv6);
    return address;
  }
  return std::nullopt;
}

bool IpAddress::IsIpv4() const { return std::equal(kIpv4MappedPrefix.begin(), kIpv4MappedPrefix.end(), bytes.begin()); }

std::string IpAddress::Text() const {
  char text[INET6_ADDRSTRLEN] = {};
  const bool written = IsIpv4() ? ::inet_ntop(AF_INET, bytes.data() + kIpv4Offset, text, sizeof text) != nullptr
                                : ::inet_ntop(AF_INET6, bytes.data(), text, sizeof text) != nullptr;
  return written ? text : std::string();
}

// Bits count from the start of all 16 bytes, so an IPv4 /24 is 96 + 24 = 120 here.
bool IpAddress::SharesPrefix(const IpAddress& other, unsigned bits) const {
  bits = std::min(bits, kBits);
  const std::size_t wholeBytes = bits / kByteBits;
  if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(wholeBytes), other.bytes.begin())) {
    return false;
  }
  const unsigned restBits = bits % kByteBits;
  // With 128 bits wholeBytes is 16, and reading on would pass the end of the array.
  if (restBits == 0) return true;
  // For 20 bits, two whole bytes are equal by now and restBits is 4: the mask is 0xF0.
  const auto mask = static_cast<std::uint8_t>(0xFFu << (kByteBits - restBits));
  return (bytes[wholeBytes] & mask) == (other.bytes[wholeBytes] & mask);
}

}  // namespace cubbet
