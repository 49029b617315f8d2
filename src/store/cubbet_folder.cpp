#include "store/cubbet_folder.h"

#include "front/cubbet_system.h"

namespace cubbet {

std::string CubbetFolderPath(CubbetSystem& system, int number) {
  return system.config.Get()->DataDirectory + "/_" + std::to_string(number) + "_";
}

}  // namespace cubbet
