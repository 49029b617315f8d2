/*
 * Draws 32-bit numbers from getrandom and narrows them to a range by drawing again whenever a
 * value falls in the uneven top part.
 */
#include "platform/crypto_random.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace cubbet {

std::uint32_t CryptoRandom32() {
  std::uint32_t value = 0;
  auto* out = reinterpret_cast<unsigned char*>(&value);
  std::size_t filled = 0;
  while (filled < sizeof value) {
    const ssize_t got = getrandom(out + filled, sizeof value - filled, 0);
    if (got < 0) {
      // Interrupted by a signal: the bytes already filled stay.
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(got);
  }
  return value;
}

std::uint32_t CryptoRandomBelow(std::uint32_t bound) {
  // Reject the top partial range so every residue is equally likely.
  const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
  for (;;) {
    const std::uint32_t value = CryptoRandom32();
    // For bound 10, limit is 4294967290, a multiple of 10.
    if (value < limit) return value % bound;
  }
}

}  // namespace cubbet
