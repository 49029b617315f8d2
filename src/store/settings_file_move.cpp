#include "store/settings_file_move.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "common/folder_helpers.h"
#include "system/cubbet_system.h"
#include "store/settings_file.h"

namespace cubbet {

std::optional<std::string> CopySettingsFileTo(CubbetSystem& system, const std::string& folder) {
  const std::string target = folder + "/_Cubbet.ini";
  // Every writer reads DataIniFile under this lock, so none writes into the old file after the copy.
  std::lock_guard guard(system.dataIniLock);
  const std::string old = DataIniPath(system);
  if (!CopyOneFile(old, target, false)) return std::nullopt;
  system.config.Update([&](TConfig& config) {
    config.IniDirectory = folder;
    config.DataIniFile = target;
  });
  return old;
}

void RemoveMovedSettingsFile(CubbetSystem& system, const std::string& oldFile) {
  std::lock_guard guard(system.dataIniLock);
  std::error_code ignored;
  std::filesystem::remove(oldFile, ignored);
}

}  // namespace cubbet
