/*
 * Describes a server with no directory named, so TestSystem adds no root either.
 */
#include "support/without_dir.h"

namespace cubbet::testing {

Deployment WithoutDir(const std::filesystem::path& stateDirectory) {
  Deployment deployment;
  deployment.namesDirectory = false;
  deployment.inetsrvDirectory = stateDirectory.string();
  return deployment;
}

}  // namespace cubbet::testing
