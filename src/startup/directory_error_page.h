#pragma once
#include <string>

namespace cubbet {

class CubbetSystem;

// The answer to an entry request whose start-up found a directory it cannot write: the
// administrator's entry (isConfig) is told which directories need write access, a visitor only that
// the service has a problem.
std::string DirectoryErrorPage(CubbetSystem& system, bool isConfig);

}  // namespace cubbet
