#include "store/data_folder_change.h"

#include <memory>
#include <mutex>
#include <vector>

#include "common/folder_helpers.h"
#include "platform/ranked_mutex.h"
#include "store/cubbet_table.h"
#include "store/store_state.h"

namespace cubbet {

bool ChangeDataDirectory(StoreState& store, const std::string& folder) {
  std::vector<std::shared_ptr<CubbetSlot>> slots;
  std::vector<std::unique_lock<RankedMutex>> locks;
  for (int number = 1; number <= kHighestCubbetNumber; ++number) {
    if (auto slot = store.cubbets.Slot(number)) {
      locks.emplace_back(slot->CubbetLock());
      slots.push_back(std::move(slot));
    }
  }
  if (!CopyFolderTree(store.log, store.config.Get()->DataDirectory, folder)) return false;
  store.config.Update([&](TConfig& config) { config.DataDirectory = folder; });
  return true;
}

}  // namespace cubbet
