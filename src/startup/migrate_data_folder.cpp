#include "startup/migrate_data_folder.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "common/folder_helpers.h"
#include "system/cubbet_system.h"
#include "log/system_log.h"
#include "platform/ini_file.h"
#include "store/cubbet_folder.h"
#include "store/settings_file.h"

namespace cubbet {

bool MigrateDataFolder(CubbetSystem& system) {
  namespace fs = std::filesystem;
  const auto config = system.config.Get();
  const std::string target = config->DataDirectory + "/Cubbet_Data";
  std::error_code error;
  if (!fs::is_directory(target, error) && !fs::create_directory(target, error)) return false;

  for (int number = 1; number <= config->HighestCubbet; ++number) {
    const auto slot = system.cubbets.Slot(number);
    if (!slot || slot->record.Get()->Name.empty()) continue;
    const std::string folder = CubbetFolderPath(system, number);
    // A cubbet whose folder is gone has nothing to move; it must not keep the store from opening.
    if (!fs::exists(fs::symlink_status(folder, error))) continue;
    if (!ShellFileOperation(folder, target, ShellOperation::Move)) return false;
  }

  bool written = false;
  {
    std::lock_guard guard(system.dataIniLock);
    written =
        UpdateIniFile(config->DataIniFile, [&](IniFile& ini) { ini.WriteString("_Cubbet_", "DataDirectory", target); });
  }
  if (!written) {
    WriteSystemLog(system, IniUpdateFailedMessage(config->DataIniFile));
    return false;
  }
  system.config.Update([&](TConfig& c) { c.DataDirectory = target; });
  WriteSystemLog(system, "Data Directory = " + target);
  return true;
}

}  // namespace cubbet
