#pragma once
// The folders of the cubbets in the data directory.
#include <string>

namespace cubbet {

class CubbetSystem;

// DataDirectory + "/_" + n + "_".
std::string CubbetFolderPath(CubbetSystem& system, int number);

}  // namespace cubbet
