#include "store/settings_file_move.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "common/folder_helpers.h"
#include "store/settings_file.h"
#include "store/store_state.h"

namespace cubbet {

std::optional<std::string> CopySettingsFileTo(StoreState& store, const std::string& folder) {
  const std::string target = folder + "/" + std::string(kSettingsFileName);
  // Every writer reads DataIniFile under this lock, so none writes into the old file after the copy.
  std::lock_guard guard(store.dataIniLock);
  const std::string old = DataIniPath(store);
  if (!CopyOneFile(old, target, false)) return std::nullopt;
  store.config.Update([&](TConfig& config) {
    config.IniDirectory = folder;
    config.DataIniFile = target;
  });
  return old;
}

void RemoveMovedSettingsFile(StoreState& store, const std::string& oldFile) {
  std::lock_guard guard(store.dataIniLock);
  std::error_code ignored;
  std::filesystem::remove(oldFile, ignored);
}

}  // namespace cubbet
