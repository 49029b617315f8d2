#include "store/data_folder_change.h"

#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "common/folder_helpers.h"
#include "platform/ranked_mutex.h"
#include "store/content_index.h"
#include "store/cubbet_folder.h"
#include "store/cubbet_table.h"
#include "store/store_state.h"

namespace cubbet {
namespace {

// The cubbet folders and, in each, the files the store wrote there; a file of such a name that is
// no plain file (a pipe, say) is taken, so that the copy fails on it rather than leave it behind.
bool IsCubbetData(const std::filesystem::path& relativePath, bool isFolder) {
  const auto depth = std::distance(relativePath.begin(), relativePath.end());
  const std::string name = relativePath.filename().string();
  if (depth == 1) return isFolder && IsCubbetFolderName(name);
  return depth == 2 && !isFolder && IsCubbetFileName(name);
}

}  // namespace

bool ChangeDataDirectory(StoreState& store, const std::string& folder) {
  std::vector<std::shared_ptr<CubbetSlot>> slots;
  std::vector<std::unique_lock<RankedSharedMutex>> locks;
  for (int number = 1; number <= kHighestCubbetNumber; ++number) {
    if (auto slot = store.cubbets.Slot(number)) {
      locks.emplace_back(slot->CubbetLock());
      slots.push_back(std::move(slot));
    }
  }
  if (!CopyFolderTree(store.log, store.config.Get()->DataDirectory, folder, IsCubbetData)) return false;
  store.config.Update([&](TConfig& config) { config.DataDirectory = folder; });
  return true;
}

}  // namespace cubbet
