#pragma once
// [_Cubbet_] of _Cubbet.ini and the Key of Cubbet.ini.
#include <string>
#include <string_view>

#include "platform/ini_file.h"
#include "store/settings_types.h"

namespace cubbet {

struct StoreState;

inline constexpr const char* kSettingsVersion = "QZKW304";
// The settings file in the INI folder.
inline constexpr std::string_view kSettingsFileName = "_Cubbet.ini";

// The log line for an INI file that cannot be written.
std::string IniUpdateFailedMessage(const std::string& file);

// DataIniFile as it stands, read under dataIniLock: what the start-up loads the store from.
IniFile ReadDataIni(StoreState& store);
// Reads [_Cubbet_] of dataIni, as ReadDataIni gave it, into the settings and sets
// ScrambledPasswords. A SysopPassword not in the stored form while the passwords are scrambled throws.
void LoadSettings(StoreState& store, const IniFile& dataIni);
// Writes [_Cubbet_] as config holds it, Version first.
IniChange SettingsChange(const StoreState& store, const TConfig& config);
// Writes SettingsChange of the settings; logs and returns false when the file cannot be written.
bool SaveSettings(StoreState& store);
// DataIniFile, for a writer of _Cubbet.ini that holds dataIniLock: the settings file moves to
// another folder under that lock, so a path read before taking it may name the file it left.
std::string DataIniPath(const StoreState& store);
// HexEncode(MaskText(IniDirectory)): where the settings file lies, as Cubbet.ini keeps it.
std::string IniFolderKey(StoreState& store);
// Writes CgiIniFile anew with its one entry, [Pre_CubbetPlaza] Key = IniFolderKey; logs and returns
// false when it cannot. The caller holds cgiIniLock.
bool WriteIniFolderKey(StoreState& store);
// WriteIniFolderKey under cgiIniLock.
bool SaveIniFolderKey(StoreState& store);

}  // namespace cubbet
