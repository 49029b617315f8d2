#include "startup/load_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "common/codecs.h"
#include "common/folder_helpers.h"
#include "log/system_log.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/whole_number.h"
#include "session/host_lookup.h"
#include "store/content_index.h"
#include "store/cubbet_folder.h"
#include "store/cubbet_store.h"
#include "store/cubbet_table.h"
#include "store/html_parameters.h"
#include "store/settings_file.h"
#include "system/cubbet_system.h"
#include "timer/timer_state_log.h"

namespace cubbet {
namespace {

// A failure here shows up when the settings are saved.
void CreateWhenMissing(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

// Levels above 2 are not defined: the access levels become 2, the tag policy its default.
void ClampAccessLevels(TConfig& config) {
  config.UserSecurity = std::min<std::uint8_t>(config.UserSecurity, 2);
  config.ConfigSecurity = std::min<std::uint8_t>(config.ConfigSecurity, 2);
  if (config.HtmlTag > 2) config.HtmlTag = 1;
}

// Keeps the entries that name an offered cubbet and have a name and gives each a fresh slot.
void CheckCubbetList(CubbetSystem& system) {
  const int maxCubbet = std::min(system.store.config.Get()->MaxCubbet, kHighestCubbetNumber);
  std::lock_guard guard(system.store.cubbetListLock);
  system.store.cubbets.Clear();
  std::vector<std::pair<std::string, std::string>> kept;
  for (const auto& [key, name] : system.store.cubbetList.Entries()) {
    const std::optional<int> number = ParseWholeNumber<int>(key);
    // A number listed twice under two spellings ("7" and "07") keeps its first entry only.
    if (!number || *number < 1 || *number > maxCubbet || name.empty() || system.store.cubbets.Slot(*number)) continue;
    system.store.cubbets.Install(*number);
    kept.emplace_back(key, name);
  }
  system.store.cubbetList.Replace(std::move(kept));
}

// NumOfCubbets and HighestCubbet as the list stands.
void CountCubbetList(CubbetSystem& system) {
  std::lock_guard guard(system.store.cubbetListLock);
  const auto count = static_cast<std::int32_t>(system.store.cubbetList.Count());
  const int highest = system.store.cubbetList.Highest();
  system.store.config.Update([&](TConfig& c) {
    c.NumOfCubbets = count;
    c.HighestCubbet = highest;
  });
}

// A listed cubbet in use: its counters are taken from its index, which a crash may have left ahead
// of them, the temporary index and the content files that no record names, which a crash in a change
// of the index leaves, go, and its record is to be rewritten in the current form.
void RenewListedRecord(CubbetSystem& system, int number, std::vector<IniChange>& changes) {
  const auto slot = system.store.cubbets.SlotWithRecord(number);
  std::lock_guard guard(slot->CubbetLock());
  RecountContents(system.store, number);
  if (const std::optional<std::string> removed = RemoveTemporaryIndex(system.store, number)) {
    system.log.Write("<Maintenance> Remove " + *removed);
  }
  for (const std::string& removed : RemoveUnnamedContentFiles(system.store, number)) {
    system.log.Write("<Maintenance> Remove " + removed);
  }
  changes.push_back(CubbetRecordChange(system.store, number));
}

// The folder under the number of a cubbet that no section names any more. What a claim cut short
// leaves holds nothing of a visitor's and goes. Anything else is kept, moved whole into Orphans/: a
// release that a crash cut short between erasing the section and renaming the folder leaves a
// whole folder, but so does a _Cubbet.ini restored from a backup or a folder put back by hand, and
// nothing on disk tells them apart. Out of the number's way, no later claim can show it to a new
// owner, and the administrator finds it there. A folder that cannot be moved stays for the next
// claim, which moves it or fails.
void SetAsideUnlistedFolder(CubbetSystem& system, int number) {
  try {
    if (const std::optional<std::string> moved = ClearFolderPlace(system.store, number)) {
      system.log.Write("<Maintenance> Set Aside Cubbet Data # " + std::to_string(number) + " -> " + *moved);
    }
  } catch (const std::system_error& error) {
    system.log.Write("<Maintenance> " + std::string(error.what()));
  }
}

// What releases that a crash cut short left to delete.
void DeleteReleasedFolders(CubbetSystem& system) {
  for (const std::string& folder : ReleasedFolders(system.store)) {
    system.log.Write("<Maintenance> Remove " + folder);
    DeleteFolderTree(system.log, folder);
  }
}

// Loads the records of listed cubbets and mends their folders; erases what is left of the others. The
// records in the current form and the erasures of sections are added to changes, for the one rewrite
// of _Cubbet.ini that follows the folders.
void LoadCubbetRecords(CubbetSystem& system, const IniFile& dataIni, std::vector<IniChange>& changes) {
  for (int number = 1; number <= kHighestCubbetNumber; ++number) {
    switch (LoadCubbetRecord(system.store, number, dataIni, changes)) {
      case 0:
        if (ListLoadedRecord(system.store, number)) {
          RenewListedRecord(system, number, changes);
        } else {
          // Listed, but its section says it is not in use. Its section goes (the slot now being
          // empty, it reads as a stale one), its data is kept apart.
          system.log.Write("<Maintenance> Unlist Cubbet # " + std::to_string(number));
          LoadCubbetRecord(system.store, number, dataIni, changes);
          SetAsideUnlistedFolder(system, number);
        }
        break;
      case 1:
        system.log.Write("<Maintenance> Remove Cubbet Data # " + std::to_string(number));
        DeleteFolderTree(system.log, CubbetFolderPath(system.store, number));
        break;
      default:
        SetAsideUnlistedFolder(system, number);
        break;
    }
  }
}

void LogStartupSummary(CubbetSystem& system) {
  const auto config = system.store.config.Get();
  const std::string lines[] = {
      "Host_Name      = " + config->HostName,           "Alias_Name     = " + config->AliasName,
      "CGI Directory  = " + config->CgiDirectory,       "INI Directory  = " + config->IniDirectory,
      "Data Directory = " + config->DataDirectory,      "Key            = " + IniFolderKey(system.store),
      "Sysop E-Mail   = " + config->SysopEMail,         "Num of Cubbets = " + std::to_string(config->NumOfCubbets),
      "Module Handle  = " + std::to_string(::getpid()),
  };
  for (const std::string& line : lines) system.log.Write(line);
  LogTimerState(system.timer, *system.store.config.Get(), system.log, "");
}

}  // namespace

bool LoadStore(CubbetSystem& system, const std::string& dataFolder) {
  // Before the timer starts: a retried start-up rebuilds the table under the sweep of its timer.
  system.store.cubbetTableLoading = true;
  CreateWhenMissing(system.store.config.Get()->DataIniFile);
  // Read once: every section is loaded from this copy, and what the loading renews or mends is
  // written back in one rewrite at the end.
  const IniFile dataIni = ReadDataIni(system.store);
  LoadSettings(system.store, dataIni);
  // A start-up retried after a failure replaces the timer of the failed one. The interval is
  // taken as the unsigned count of milliseconds that the timer runs by.
  system.timer.Start(static_cast<std::uint32_t>(system.store.config.Get()->TimerInterval));
  system.store.config.Update([&](TConfig& c) {
    if (c.DataDirectory.empty()) c.DataDirectory = c.CgiDirectory;
  });
  const std::string hostName = ResolveServerHost(system.session, system.store.config.Get()->HostName);
  system.store.config.Update([&](TConfig& c) {
    c.HostName = hostName;
    ClampAccessLevels(c);
    if (!dataFolder.empty()) c.DataDirectory = dataFolder;
  });
  // The settings are saved with the rest, at the end. A folder that takes no file fails the start-up
  // here, before anything is loaded or mended, as a save of the settings would.
  if (!CanWriteAtomically(DataIniPath(system.store))) {
    system.log.Write(IniUpdateFailedMessage(DataIniPath(system.store)));
    return false;
  }
  std::vector<IniChange> changes = {SettingsChange(system.store, *system.store.config.Get())};

  LoadHtmlParameters(system.store, dataIni);
  changes.push_back(HtmlParametersChange(system.store.page.Get()->Data));
  BuildPageTags(system.store);
  LoadCubbetList(system.store, dataIni);
  CheckCubbetList(system);
  LoadCubbetRecords(system, dataIni, changes);
  // While the sweep still waits for the table: none of its releases deletes a folder at the same time.
  DeleteReleasedFolders(system);
  CountCubbetList(system);
  // The one rewrite of _Cubbet.ini comes after every folder is mended: a crash before it leaves the
  // file as it was, and the next start-up finds the same sections and mends the folders the same way
  // (what is already mended, it finds mended). A file that the start-up leaves as it was is not
  // written at all.
  try {
    SaveCubbetList(system.store, changes);
  } catch (const std::runtime_error& error) {
    system.log.Write(error.what());
    return false;
  }
  system.store.cubbetTableLoading = false;
  DeleteUnusedOrphans(system.store);

  const std::string& code = system.deployment().verboseCode;
  system.verboseMode =
      !code.empty() && PasswordInMemory(code, system.deployment().maskKey) == system.store.config.Get()->SysopPassword;
  LogStartupSummary(system);
  return true;
}

}  // namespace cubbet
