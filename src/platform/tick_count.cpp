/*
 * Gives steady-clock milliseconds as a 32-bit tick that is never 0.
 */
#include "platform/tick_count.h"

namespace cubbet {

std::uint32_t GetTickCount() {
  return TickCountAt(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()));
}

std::uint32_t TickCountAt(std::chrono::milliseconds moment) {
  // Wraps at 2^32: 4294967301 gives 5, and 4294967296 gives 0, returned as 1.
  const auto tick = static_cast<std::uint32_t>(moment.count());
  return tick == 0 ? 1 : tick;
}

}  // namespace cubbet
