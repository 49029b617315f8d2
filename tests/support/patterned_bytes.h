#pragma once
// Test data in which no short run repeats, so that a piece lost, doubled or misplaced shows.
#include <cstddef>
#include <string>

namespace cubbet::testing {

std::string PatternedBytes(std::size_t size);

}  // namespace cubbet::testing
