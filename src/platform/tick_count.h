#pragma once
#include <chrono>
#include <cstdint>

namespace cubbet {

// Milliseconds of the steady clock as an unsigned 32-bit count that wraps around, never 0
// (0 marks "never stamped" in the tables that keep tick counts).
std::uint32_t GetTickCount();

// The tick count of a moment given in milliseconds of a steady clock.
std::uint32_t TickCountAt(std::chrono::milliseconds moment);

}  // namespace cubbet
