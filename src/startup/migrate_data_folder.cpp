#include "startup/migrate_data_folder.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "common/folder_helpers.h"
#include "log/system_log.h"
#include "platform/ini_file.h"
#include "store/cubbet_folder.h"
#include "store/settings_file.h"
#include "system/cubbet_system.h"

namespace cubbet {

bool MigrateDataFolder(CubbetSystem& system) {
  namespace fs = std::filesystem;
  const auto config = system.store.config.Get();
  const std::string target = config->DataDirectory + "/Cubbet_Data";
  std::error_code error;
  if (!fs::is_directory(target, error) && !fs::create_directory(target, error)) return false;

  for (int number = 1; number <= config->HighestCubbet; ++number) {
    const auto slot = system.store.cubbets.Slot(number);
    if (!slot || slot->record.Get()->Name.empty()) continue;
    const std::string folder = CubbetFolderPath(system.store, number);
    // A cubbet whose folder is gone has nothing to move; it must not keep the store from opening.
    if (!fs::exists(fs::symlink_status(folder, error))) continue;
    if (!ShellFileOperation(folder, target, ShellOperation::Move)) return false;
  }

  bool written = false;
  {
    std::lock_guard guard(system.store.dataIniLock);
    written =
        UpdateIniFile(config->DataIniFile, [&](IniFile& ini) { ini.WriteString("_Cubbet_", "DataDirectory", target); });
  }
  if (!written) {
    system.log.Write(IniUpdateFailedMessage(config->DataIniFile));
    return false;
  }
  system.store.config.Update([&](TConfig& c) { c.DataDirectory = target; });
  system.log.Write("Data Directory = " + target);
  return true;
}

}  // namespace cubbet
