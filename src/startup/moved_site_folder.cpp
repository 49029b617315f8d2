#include "startup/moved_site_folder.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "log/system_log.h"
#include "platform/ini_file.h"
#include "startup/recorded_path.h"
#include "startup/relocation_file.h"
#include "store/settings_file.h"
#include "system/cubbet_system.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;

// What a settings file records of the place it was written in.
struct RecordedPlace {
  std::string site;           // CGIdir
  std::string dataDirectory;  // DataDirectory
};

RecordedPlace ReadRecordedPlace(CubbetSystem& system, const std::string& settingsFile) {
  std::error_code error;
  std::lock_guard guard(system.store.dataIniLock);
  if (!fs::is_regular_file(settingsFile, error)) return {};
  const IniFile ini = ReadIniFile(settingsFile);
  return {ini.ReadString("_Cubbet_", "CGIdir", ""), ini.ReadString("_Cubbet_", "DataDirectory", "")};
}

// Whether the site folder recorded is another place than site: a path of the Windows server always is.
bool IsAnotherPlace(const std::string& recordedSite, const std::string& site) {
  if (recordedSite.empty() || recordedSite == site) return false;
  if (ParseRecordedPath(recordedSite).windows) return true;
  std::error_code error;
  return !fs::equivalent(recordedSite, site, error);
}

// The INI directory recorded in the key, at the same place inside site: the folder below site whose
// settings file says it was written in a site folder that holds the key's folder at that place.
struct MovedIniFolder {
  std::string directory;
  std::string oldSite;
};

std::optional<MovedIniFolder> FindMovedIniFolder(CubbetSystem& system, const std::string& site,
                                                 const std::string& keyDirectory) {
  const RecordedPath recorded = ParseRecordedPath(keyDirectory);
  for (std::size_t depth = 0; depth <= recorded.names.size(); ++depth) {
    const std::vector<std::string> tail(recorded.names.end() - static_cast<std::ptrdiff_t>(depth),
                                        recorded.names.end());
    const std::string candidate = PlaceBelow(site, tail, recorded.windows);
    const std::string oldSite = ReadRecordedPlace(system, candidate + "/" + std::string(kSettingsFileName)).site;
    if (!IsAnotherPlace(oldSite, site)) continue;
    if (NamesBelow(recorded, ParseRecordedPath(oldSite)) == tail) return MovedIniFolder{candidate, oldSite};
  }
  return std::nullopt;
}

bool IsFolder(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

}  // namespace

bool FollowMovedSiteFolder(CubbetSystem& system, const RecordedIniFolder& recorded, Relocation& relocation) {
  const std::string site = system.store.config.Get()->CgiDirectory;
  std::string iniDirectory = site;
  // The old layout keeps the settings in Cubbet.ini itself.
  std::string settingsFile = site + (recorded.cgiIniExists ? "/Cubbet.ini" : "/_Cubbet.ini");
  if (!relocation.iniFileFolder.empty()) {
    iniDirectory = relocation.iniFileFolder;
    settingsFile = iniDirectory + "/" + std::string(kSettingsFileName);
  } else if (!recorded.keyDirectory.empty()) {
    if (const std::optional<MovedIniFolder> moved = FindMovedIniFolder(system, site, recorded.keyDirectory)) {
      system.log.Write("<Maintenance> Relocate INI Directory = " + recorded.keyDirectory + " -> " + moved->directory);
      relocation.iniFileFolder = moved->directory;
      iniDirectory = moved->directory;
    } else if (!IsFolder(recorded.keyDirectory)) {
      system.log.Write("*** Missing INI Directory = " + recorded.keyDirectory);
      return false;
    } else {
      iniDirectory = recorded.keyDirectory;
    }
    settingsFile = iniDirectory + "/" + std::string(kSettingsFileName);
  }
  if (!relocation.dataFolder.empty()) return true;

  const RecordedPlace place = ReadRecordedPlace(system, settingsFile);
  if (place.dataDirectory.empty()) return true;  // the CGI directory
  std::string dataDirectory = place.dataDirectory;
  if (IsAnotherPlace(place.site, site)) {
    const RecordedPath recordedData = ParseRecordedPath(place.dataDirectory);
    if (const auto below = NamesBelow(recordedData, ParseRecordedPath(place.site))) {
      dataDirectory = PlaceBelow(site, *below, recordedData.windows);
      system.log.Write("<Maintenance> Relocate Data Directory = " + place.dataDirectory + " -> " + dataDirectory);
      relocation.dataFolder = dataDirectory;
    }
  }
  if (!IsFolder(dataDirectory)) {
    system.log.Write("*** Missing Data Directory = " + dataDirectory);
    return false;
  }
  return true;
}

}  // namespace cubbet
