#pragma once
#include <cstdint>

namespace cubbet {

// Draws from the operating system's cryptographic generator; throws std::system_error when it fails.
std::uint32_t CryptoRandom32();
// A uniformly distributed number from 0 to bound - 1 (bound > 0), without modulo bias.
std::uint32_t CryptoRandomBelow(std::uint32_t bound);

}  // namespace cubbet
