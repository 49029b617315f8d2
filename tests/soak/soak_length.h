#pragma once
// How long the soak runs: CUBBET_SOAK_SECONDS in the environment, a few seconds without it (the
// test command's short run).
#include <chrono>

namespace cubbet::testing {

inline constexpr std::chrono::seconds kShortSoak{4};

// Throws std::invalid_argument when the variable is set to anything but a positive whole number.
std::chrono::seconds SoakLength();

}  // namespace cubbet::testing
