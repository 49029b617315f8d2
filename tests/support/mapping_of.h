#pragma once
// Where this process holds an address: the mapping that /proc/self/maps lists for it.
#include <string>

namespace cubbet::testing {

// The line of /proc/self/maps of the mapping that holds the address; empty when none does.
std::string MappingOf(const void* address);

}  // namespace cubbet::testing
