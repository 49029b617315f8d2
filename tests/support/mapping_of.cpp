/*
 * Scans the process's own memory map line by line until a range encloses the address.
 */
#include "support/mapping_of.h"

#include <cstdint>
#include <fstream>

namespace cubbet::testing {

std::string MappingOf(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const std::size_t dash = line.find('-');
    const auto start = std::stoull(line.substr(0, dash), nullptr, 16);
    const auto end = std::stoull(line.substr(dash + 1), nullptr, 16);
    // The end is exclusive: a range 1000-2000 holds 1fff but not 2000, which belongs to a mapping
    // that starts there.
    if (start <= at && at < end) return line;
  }
  return {};
}

}  // namespace cubbet::testing
