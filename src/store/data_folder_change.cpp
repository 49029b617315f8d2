#include "store/data_folder_change.h"

#include <memory>
#include <mutex>
#include <vector>

#include "common/folder_helpers.h"
#include "system/cubbet_system.h"
#include "store/cubbet_table.h"

namespace cubbet {

bool ChangeDataDirectory(CubbetSystem& system, const std::string& folder) {
  std::vector<std::shared_ptr<CubbetSlot>> slots;
  std::vector<std::unique_lock<std::mutex>> locks;
  for (int number = 1; number <= kHighestCubbetNumber; ++number) {
    if (auto slot = system.cubbets.Slot(number)) {
      locks.emplace_back(slot->Lock());
      slots.push_back(std::move(slot));
    }
  }
  if (!CopyFolderTree(system, system.config.Get()->DataDirectory, folder)) return false;
  system.config.Update([&](TConfig& config) { config.DataDirectory = folder; });
  return true;
}

}  // namespace cubbet
