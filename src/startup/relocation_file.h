#pragma once
// The relocation file Cubbet_rmv.ini, which the operator places in the CGI directory to move the INI
// and data folders: section [NewFolders], keys IniFileFolder and DataFolder.
#include <string>

namespace cubbet {

struct Relocation {
  std::string iniFileFolder;  // empty: the INI directory is not moved
  std::string dataFolder;     // empty: the data directory is not moved
};

// The folders the relocation file in cgi names; both empty when there is none.
Relocation ReadRelocation(const std::string& cgi);

// The relocation file has done its work once the store opened from the folder it named: it takes
// the name Cubbet_rmv.bak, replacing an older one.
void RetireRelocation(const std::string& cgi);

}  // namespace cubbet
