#pragma once
// The deployment of a server started without --dir: no virtual roots, no metabase, the probe files
// in stateDirectory.
#include <filesystem>

#include "system/cubbet_system.h"

namespace cubbet::testing {

Deployment WithoutDir(const std::filesystem::path& stateDirectory);

}  // namespace cubbet::testing
