/*
 * Reads two folder paths from an INI file and later renames that file, so that the next read finds
 * no relocation.
 */
#include "startup/relocation_file.h"

#include <filesystem>
#include <system_error>

#include "platform/ini_file.h"

namespace cubbet {

namespace fs = std::filesystem;

Relocation ReadRelocation(const std::string& cgi) {
  const std::string path = cgi + "/Cubbet_rmv.ini";
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return {};
  const IniFile ini = ReadIniFile(path);
  return {ini.ReadString("NewFolders", "IniFileFolder", ""), ini.ReadString("NewFolders", "DataFolder", "")};
}

void RetireRelocation(const std::string& cgi) {
  std::error_code error;
  fs::remove(cgi + "/Cubbet_rmv.bak", error);
  // A failed removal of the old backup is forgotten here: rename sets error afresh, so only its
  // own failure throws.
  fs::rename(cgi + "/Cubbet_rmv.ini", cgi + "/Cubbet_rmv.bak", error);
  if (error) throw std::system_error(error, "cannot rename the relocation file in " + cgi);
}

}  // namespace cubbet
