#pragma once
#include <cstdint>

namespace cubbet {

// Milliseconds of the steady clock as an unsigned 32-bit count that wraps around, never 0
// (0 marks "never stamped" in the tables that keep tick counts).
std::uint32_t GetTickCount();

}  // namespace cubbet
