#pragma once
// Moving _Cubbet.ini into another INI folder. The file is copied, and the settings switched to the
// copy, in one step under dataIniLock; the old file goes only once Cubbet.ini names the new folder,
// so that a crash or a failed write in between still leaves the next start-up a whole settings file.
#include <optional>
#include <string>

namespace cubbet {

struct StoreState;

// Copies DataIniFile to folder + "/_Cubbet.ini", replacing a file of that name, and makes folder the
// IniDirectory and the copy the DataIniFile. Returns the file that was DataIniFile, or nullopt when
// the copy failed (a copy onto the file itself, under another spelling of its folder, included) and
// nothing changed.
std::optional<std::string> CopySettingsFileTo(StoreState& store, const std::string& folder);

// Deletes the settings file that a move left behind; call it once SaveIniFolderKey has recorded the
// new folder.
void RemoveMovedSettingsFile(StoreState& store, const std::string& oldFile);

}  // namespace cubbet
