#include "startup/open_store.h"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "common/codecs.h"
#include "log/system_log.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/ranked_mutex.h"
#include "startup/load_store.h"
#include "startup/migrate_data_folder.h"
#include "startup/moved_site_folder.h"
#include "startup/relocation_file.h"
#include "store/settings_file.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;

// The key of Cubbet.ini, read under cgiIniLock.
RecordedIniFolder ReadRecordedIniFolder(CubbetSystem& system) {
  std::lock_guard guard(system.store.cgiIniLock);
  const std::string& cgiIni = system.store.config.Get()->CgiIniFile;
  std::error_code error;
  RecordedIniFolder recorded;
  recorded.cgiIniExists = fs::is_regular_file(cgiIni, error);
  const std::string key = recorded.cgiIniExists ? ReadIniFile(cgiIni).ReadString("Pre_CubbetPlaza", "Key", "") : "";
  if (!key.empty()) recorded.keyDirectory = MaskText(HexDecode(key), system.deployment().maskKey);
  return recorded;
}

// Decides IniDirectory and, in every case but the key of Cubbet.ini, writes Cubbet.ini anew.
// False when Cubbet.ini cannot be written.
bool DecideIniDirectory(CubbetSystem& system, const RecordedIniFolder& recorded, const Relocation& relocation,
                        IniSource& source) {
  std::lock_guard guard(system.store.cgiIniLock);
  const auto config = system.store.config.Get();
  const std::string& cgi = config->CgiDirectory;
  const std::string& cgiIni = config->CgiIniFile;

  std::string iniDirectory = cgi;
  if (!relocation.iniFileFolder.empty()) {
    source = IniSource::Relocation;
    iniDirectory = relocation.iniFileFolder;
  } else if (!recorded.keyDirectory.empty()) {
    source = IniSource::CgiIniKey;
    iniDirectory = recorded.keyDirectory;
  } else if (recorded.cgiIniExists) {
    // The old layout kept the settings in Cubbet.ini itself: it becomes the settings file.
    source = IniSource::OldLayout;
    const std::string settingsFile = cgi + "/_Cubbet.ini";
    std::error_code error;
    fs::remove(settingsFile, error);
    fs::rename(cgiIni, settingsFile, error);
    if (error) throw std::system_error(error, "cannot move " + cgiIni + " to " + settingsFile);
  } else {
    source = IniSource::NewInstallation;
  }
  system.store.config.Update([&](TConfig& c) {
    c.IniDirectory = iniDirectory;
    c.DataIniFile = iniDirectory + "/_Cubbet.ini";
  });
  return source == IniSource::CgiIniKey || WriteIniFolderKey(system.store);
}

// A write of an INI file that a crash cut short leaves its temporary copy behind, passwords and all.
// Cubbet.ini and _Cubbet.ini lie in the CGI directory, or _Cubbet.ini in the INI directory.
void RemoveStaleIniTemporaries(CubbetSystem& system) {
  const auto config = system.store.config.Get();
  const auto remove = [&system](RankedMutex& lock, const std::string& file) {
    std::vector<fs::path> removed;
    {
      std::lock_guard guard(lock);
      removed = RemoveAtomicTemporaries(file);
    }
    for (const fs::path& path : removed) system.log.Write("<Maintenance> Remove " + path.string());
  };
  remove(system.store.cgiIniLock, config->CgiIniFile);
  remove(system.store.dataIniLock, config->CgiDirectory + "/_Cubbet.ini");
  remove(system.store.dataIniLock, config->DataIniFile);
}

}  // namespace

bool OpenStore(CubbetSystem& system) {
  system.log.Write(kOpenBanner);
  const std::string cgi = system.store.config.Get()->CgiDirectory;
  const Relocation relocationFile = ReadRelocation(cgi);
  system.store.config.Update([&](TConfig& c) { c.CgiIniFile = cgi + "/Cubbet.ini"; });

  const RecordedIniFolder recorded = ReadRecordedIniFolder(system);
  // The folders that a copy or a move of the site folder took with it are relocated as the
  // relocation file relocates folders, the file itself being kept for the folders it names.
  Relocation relocation = relocationFile;
  if (!FollowMovedSiteFolder(system, recorded, relocation)) return false;
  IniSource source = IniSource::NewInstallation;
  bool opened = DecideIniDirectory(system, recorded, relocation, source);
  if (opened) {
    RemoveStaleIniTemporaries(system);
    opened = LoadStore(system, relocation.dataFolder);
  }
  // Settings without a Version come from a new installation or an earlier version, which kept the
  // cubbet folders in the CGI directory itself.
  if (opened && !system.store.scrambledPasswords && cgi == system.store.config.Get()->DataDirectory) {
    opened = MigrateDataFolder(system);
  }
  if (opened && !relocationFile.iniFileFolder.empty()) RetireRelocation(cgi);
  return opened;
}

}  // namespace cubbet
