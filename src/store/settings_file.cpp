#include "store/settings_file.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/codecs.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "platform/whole_number.h"
#include "store/ordered_section.h"
#include "store/store_state.h"

namespace cubbet {
namespace {

using namespace cubbet::literals;

constexpr std::string_view kSettingsSection = "_Cubbet_";
constexpr std::string_view kFolderKeySection = "Pre_CubbetPlaza";

// The byte fields keep the low 8 bits of the number read.
std::uint8_t ReadByte(const IniFile& ini, std::string_view key, std::uint8_t def) {
  // So 258 reads as 2 and -1 as 255.
  return static_cast<std::uint8_t>(ini.ReadInteger(kSettingsSection, key, def) & 0xFF);
}

// TimeOut is unsigned 32-bit and is written as such, beyond the signed range that ReadInteger takes.
// A negative number stands for the same 32 bits in two's complement; anything else gives def.
std::uint32_t ReadUnsigned(const IniFile& ini, std::string_view key, std::uint32_t def) {
  const std::string value = ini.ReadString(kSettingsSection, key, "");
  std::string_view text = value;
  // A leading plus is taken off before parsing, but not in front of a minus: "+-5" would otherwise
  // pass as -5 instead of giving def.
  if (text.starts_with('+') && !text.substr(1).starts_with('-')) text.remove_prefix(1);
  const std::optional<std::int64_t> number = ParseWholeNumber<std::int64_t>(text);
  // The bounds join the signed and the unsigned 32-bit range: -1 becomes 4294967295, -2147483648
  // becomes 2147483648, and 4294967296 gives def.
  const bool inRange = number && *number >= std::numeric_limits<std::int32_t>::min() &&
                       *number <= std::numeric_limits<std::uint32_t>::max();
  if (!inRange) return def;
  return static_cast<std::uint32_t>(*number & 0xFFFFFFFF);
}

// 0 closes, 1 opens, any other number leaves the status as it was; a missing key or a value that is
// not a whole number reads as the default 0.
bool ReadStatus(const IniFile& ini, bool current) {
  switch (ini.ReadInteger(kSettingsSection, "Status", 0)) {
    case 0:
      return false;
    case 1:
      return true;
    default:
      return current;
  }
}

// The section as it is to be written over the file as it stands: a SysopPassword that the file holds in
// the stored form keeps it.
std::vector<IniFile::Entry> SettingsEntries(const TConfig& config, const IniFile& file, bool scrambled) {
  const auto number = [](auto value) { return std::to_string(value); };
  return {
      {"Version", kSettingsVersion},
      {"CGIdir", config.CgiDirectory},
      {"HostName", config.HostName},
      {"AliasName", config.AliasName},
      {"DataDirectory", config.DataDirectory},
      {"MaxCubbet", number(config.MaxCubbet)},
      {"MaxDays", number(config.MaxDays)},
      {"MaxFiles", number(config.MaxFiles)},
      {"MaxSize", number(config.MaxSize)},
      {"MaxSession", number(config.MaxSession)},
      {"CubbetName", config.CubbetName},
      {"Status", config.Status ? "1" : "0"},
      {"SysopPassword", StoredPasswordKept(scrambled ? file.ReadString(kSettingsSection, "SysopPassword", "") : "",
                                           config.SysopPassword)},
      {"SysopEMail", config.SysopEMail},
      {"UserSecurity", number(config.UserSecurity)},
      {"ConfigSecurity", number(config.ConfigSecurity)},
      {"HtmlTag", number(config.HtmlTag)},
      {"TimeOut", number(config.TimeOut)},
      {"TimerInterval", number(config.TimerInterval)},
      {"SleepInterval", number(config.SleepInterval)},
  };
}

}  // namespace

std::string IniUpdateFailedMessage(const std::string& file) {
  return "*** INI ファイル "_sj + file + " の更新ができません"_sj;
}

IniFile ReadDataIni(StoreState& store) {
  std::lock_guard guard(store.dataIniLock);
  return ReadIniFile(DataIniPath(store));
}

void LoadSettings(StoreState& store, const IniFile& ini) {
  const std::string version = ini.ReadString(kSettingsSection, "Version", "");
  const bool scrambled = !version.empty();
  // Decoded before anything is published, so that a password in the wrong form changes nothing.
  const std::string sysopPassword =
      PasswordFromStored(ini.ReadString(kSettingsSection, "SysopPassword", ""), scrambled);

  store.config.Update([&](TConfig& config) {
    config.Version = version;
    config.DataDirectory = ini.ReadString(kSettingsSection, "DataDirectory", "");
    config.HostName = ini.ReadString(kSettingsSection, "HostName", "");
    config.MaxCubbet = ini.ReadInteger(kSettingsSection, "MaxCubbet", 100);
    config.MaxDays = ini.ReadInteger(kSettingsSection, "MaxDays", 10);
    config.MaxFiles = ini.ReadInteger(kSettingsSection, "MaxFiles", 50);
    config.MaxSize = ini.ReadInteger(kSettingsSection, "MaxSize", 5);
    config.MaxSession = ini.ReadInteger(kSettingsSection, "MaxSession", 50);
    config.CubbetName = ini.ReadString(kSettingsSection, "CubbetName", "");
    config.Status = ReadStatus(ini, config.Status);
    config.SysopPassword = sysopPassword;
    config.SysopEMail = ini.ReadString(kSettingsSection, "SysopEMail", "");
    config.UserSecurity = ReadByte(ini, "UserSecurity", 2);
    config.ConfigSecurity = ReadByte(ini, "ConfigSecurity", 2);
    config.HtmlTag = ReadByte(ini, "HtmlTag", 1);
    config.TimeOut = ReadUnsigned(ini, "TimeOut", 1200000);
    config.TimerInterval = ini.ReadInteger(kSettingsSection, "TimerInterval", 60000);
    config.SleepInterval = ini.ReadInteger(kSettingsSection, "SleepInterval", 1);
  });
  store.scrambledPasswords = scrambled;
}

IniChange SettingsChange(const StoreState& store, const TConfig& config) {
  return [config, scrambled = store.scrambledPasswords.load()](IniFile& ini) {
    WriteSectionInOrder(ini, kSettingsSection, SettingsEntries(config, ini, scrambled));
  };
}

bool SaveSettings(StoreState& store) {
  std::shared_ptr<const TConfig> config;
  bool written = false;
  {
    // The settings are taken under the lock: of two saves, the one that writes last writes the newer.
    std::lock_guard guard(store.dataIniLock);
    config = store.config.Get();
    written = UpdateIniFile(config->DataIniFile, SettingsChange(store, *config));
  }
  if (!written) store.log.Write(IniUpdateFailedMessage(config->DataIniFile));
  return written;
}

std::string DataIniPath(const StoreState& store) { return store.config.Get()->DataIniFile; }

std::string IniFolderKey(StoreState& store) {
  return HexEncode(MaskText(store.config.Get()->IniDirectory, store.maskKey));
}

bool WriteIniFolderKey(StoreState& store) {
  const std::string file = store.config.Get()->CgiIniFile;
  IniFile ini;
  ini.WriteString(kFolderKeySection, "Key", IniFolderKey(store));
  const bool written = WriteIniFile(file, ini);
  if (!written) store.log.Write(IniUpdateFailedMessage(file));
  return written;
}

bool SaveIniFolderKey(StoreState& store) {
  std::lock_guard guard(store.cgiIniLock);
  return WriteIniFolderKey(store);
}

}  // namespace cubbet
