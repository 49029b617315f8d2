#pragma once
// A site folder copied, restored or moved to another path, or brought over from the Windows server,
// still records the paths of its old place: the key of Cubbet.ini the INI directory, and the
// settings file the site folder it was written in (CGIdir) and the data directory. The folders
// recorded inside the old site folder are taken at the same place inside the site folder as it is
// now, so that the site never reads or writes its old place; those recorded outside it stay.
#include <string>

namespace cubbet {

class CubbetSystem;
struct Relocation;

// Where the start-up finds the settings: the INI directory that the key of Cubbet.ini names
// (empty when there is no key), and whether there is a Cubbet.ini at all.
struct RecordedIniFolder {
  std::string keyDirectory;
  bool cgiIniExists = false;
};

// Fills relocation, where the relocation file names no folder, with the folders that moved with the
// site folder, so that the start-up relocates them as it relocates the folders of that file; logs
// each as a maintenance line. False, after one log line that names it, when a recorded folder that
// the start-up would use does not exist.
bool FollowMovedSiteFolder(CubbetSystem& system, const RecordedIniFolder& recorded, Relocation& relocation);

}  // namespace cubbet
