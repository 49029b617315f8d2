#include "support/patterned_bytes.h"

#include <cstdint>

namespace cubbet::testing {

std::string PatternedBytes(std::size_t size) {
  std::string bytes;
  bytes.reserve(size);
  std::uint32_t state = 2463534242u;  // a xorshift generator: every seed but 0 serves
  while (bytes.size() < size) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    bytes += static_cast<char>(state);
  }
  return bytes;
}

}  // namespace cubbet::testing
