/*
 * Checks how the settings travel between the INI file and TConfig. Loading tests write raw INI
 * text, pass ReadDataIni's result to LoadSettings and compare the fields; saving tests change the
 * configuration, call SaveSettings and compare the file's text. A restart is played by a second
 * SettingsSite whose DataIniFile points at the first one's file. Whether the file carries a
 * Version decides how its password is read: with one it must be in the stored form, without one it
 * is taken as it stands. The last tests cover the masked folder key, which goes into the separate
 * CgiIniFile.
 */
#include "store/settings_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/codecs.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "support/test_system.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;
using namespace cubbet::literals;
using testing::TestSystem;

// A system whose CGI directory is its site and whose INI directory is the site's "ini" folder.
struct SettingsSite {
  // Creates the ini folder, because the tests write _Cubbet.ini straight into it, but neither
  // settings file. The two files differ in name and place: Cubbet.ini lies in the CGI directory,
  // _Cubbet.ini in the INI directory.
  explicit SettingsSite(Deployment deployment = {}) : t(std::move(deployment)) {
    fs::create_directory(t.site.path() / "ini");
    t.system->store.config.Update([&](TConfig& config) {
      config.CgiDirectory = t.site.str();
      config.IniDirectory = (t.site.path() / "ini").string();
      config.CgiIniFile = (t.site.path() / "Cubbet.ini").string();
      config.DataIniFile = DataIni().string();
    });
  }

  CubbetSystem& system() { return *t.system; }
  std::shared_ptr<const TConfig> config() const { return t.system->store.config.Get(); }
  fs::path DataIni() const { return t.site.path() / "ini" / "_Cubbet.ini"; }
  void StoreDataIni(const std::string& text) const { testing::WriteFile(DataIni(), text); }
  std::string DataIniText() const { return testing::ReadFile(DataIni()); }
  // Points this system at another site's settings file, as a restart over the same files would.
  void UseDataIniOf(const SettingsSite& other) {
    // Only the path of the settings file changes; the CGI and INI directories remain this site's
    // own.
    t.system->store.config.Update([&](TConfig& config) { config.DataIniFile = other.DataIni().string(); });
  }

  TestSystem t;
};

// The log is searched for these exact bytes, so the text is CP932 like the log, and the fixed time
// requires the test system's clock to stand at that moment.
std::string FailureLine(const std::string& file) {
  return "11/20 09:05:33 : " + "*** INI ファイル "_sj + file + " の更新ができません"_sj + "\r\n";
}

TEST(SettingsFile, NewInstallationLoadsDefaultsAndSavesThemWhole) {
  SettingsSite s;
  // An empty file stands for a new installation: every key is missing, so the load fills in each
  // default.
  s.StoreDataIni("");
  LoadSettings(s.system().store, ReadDataIni(s.system().store));

  const auto config = s.config();
  EXPECT_EQ("", config->Version);
  // No Version in the file means that a password in it would be plain text.
  EXPECT_FALSE(s.system().store.scrambledPasswords);
  EXPECT_EQ("", config->DataDirectory);
  EXPECT_EQ("", config->HostName);
  EXPECT_EQ(100, config->MaxCubbet);
  EXPECT_EQ(10, config->MaxDays);
  EXPECT_EQ(50, config->MaxFiles);
  EXPECT_EQ(5, config->MaxSize);
  EXPECT_EQ(50, config->MaxSession);
  EXPECT_EQ("", config->CubbetName);
  EXPECT_FALSE(config->Status);
  EXPECT_EQ("", config->SysopPassword);
  EXPECT_EQ("", config->SysopEMail);
  EXPECT_EQ(2, config->UserSecurity);
  EXPECT_EQ(2, config->ConfigSecurity);
  EXPECT_EQ(1, config->HtmlTag);
  EXPECT_EQ(1200000u, config->TimeOut);
  EXPECT_EQ(60000, config->TimerInterval);
  EXPECT_EQ(1, config->SleepInterval);

  // The alias is set only in memory, so its line in the saved file shows that saving takes it from
  // there.
  s.system().store.config.Update([](TConfig& c) { c.AliasName = "cubbet"; });
  ASSERT_TRUE(SaveSettings(s.system().store));
  // The whole text is compared, so the order of the keys, the CRLF line ends and the lines with
  // empty values all count.
  EXPECT_EQ(
      "[_Cubbet_]\r\n"
      "Version=QZKW304\r\n"
      "CGIdir=" +
          s.t.site.str() +
          "\r\n"
          "HostName=\r\n"
          "AliasName=cubbet\r\n"
          "DataDirectory=\r\n"
          "MaxCubbet=100\r\n"
          "MaxDays=10\r\n"
          "MaxFiles=50\r\n"
          "MaxSize=5\r\n"
          "MaxSession=50\r\n"
          "CubbetName=\r\n"
          "Status=0\r\n"
          "SysopPassword=\r\n"
          "SysopEMail=\r\n"
          "UserSecurity=2\r\n"
          "ConfigSecurity=2\r\n"
          "HtmlTag=1\r\n"
          "TimeOut=1200000\r\n"
          "TimerInterval=60000\r\n"
          "SleepInterval=1\r\n",
      s.DataIniText());
  // Only the next load learns that the file now carries a Version.
  EXPECT_FALSE(s.system().store.scrambledPasswords);
}

// Section and keys are written in mixed case and must still be found. CGIdir and AliasName are
// saved for information only: the file gives both another value, and the configuration must keep
// its own.
TEST(SettingsFile, ReadsEveryKeyWithoutRegardToCaseAndNeverTheInformationalOnes) {
  SettingsSite s;
  // Set before the load, so that a load which took "theirs" from the file would show.
  s.system().store.config.Update([](TConfig& c) { c.AliasName = "mine"; });
  // The password has two forms: the one kept in memory, made with the deployment's mask key, and
  // the one StoredPassword makes for the file. Loading must lead back to the first.
  const std::string password = PasswordInMemory("Secret", s.system().deployment().maskKey);
  s.StoreDataIni(
      "[_cubbet_]\r\n"
      "VERSION=QZKW304\r\n"
      "cgidir=/elsewhere\r\n"
      "aliasname=theirs\r\n"
      "datadirectory=/data/cubbets\r\n"
      "hostname=files.example.test\r\n"
      "maxcubbet=30\r\n"
      "MAXDAYS=7\r\n"
      "MaxFILES=20\r\n"
      "maxsize=3\r\n"
      "maxsession=12\r\n"
      "CUBBETNAME=" +
      "貸し箱広場"_sj +
      "\r\n"
      "status=1\r\n"
      "sysoppassword=" +
      StoredPassword(password) +
      "\r\n"
      "sysopemail=sysop@example.test\r\n"
      "usersecurity=0\r\n"
      "configsecurity=1\r\n"
      "htmltag=2\r\n"
      "timeout=600000\r\n"
      "timerinterval=30000\r\n"
      "sleepinterval=5\r\n");
  LoadSettings(s.system().store, ReadDataIni(s.system().store));

  const auto config = s.config();
  // The file carries a Version this time, so its password was read as the stored form.
  EXPECT_TRUE(s.system().store.scrambledPasswords);
  EXPECT_EQ("QZKW304", config->Version);
  EXPECT_EQ(s.t.site.str(), config->CgiDirectory);
  EXPECT_EQ("mine", config->AliasName);
  EXPECT_EQ("/data/cubbets", config->DataDirectory);
  EXPECT_EQ("files.example.test", config->HostName);
  EXPECT_EQ(30, config->MaxCubbet);
  EXPECT_EQ(7, config->MaxDays);
  EXPECT_EQ(20, config->MaxFiles);
  EXPECT_EQ(3, config->MaxSize);
  EXPECT_EQ(12, config->MaxSession);
  EXPECT_EQ("貸し箱広場"_sj, config->CubbetName);
  EXPECT_TRUE(config->Status);
  EXPECT_EQ(password, config->SysopPassword);
  EXPECT_EQ("sysop@example.test", config->SysopEMail);
  EXPECT_EQ(0, config->UserSecurity);
  EXPECT_EQ(1, config->ConfigSecurity);
  EXPECT_EQ(2, config->HtmlTag);
  EXPECT_EQ(600000u, config->TimeOut);
  EXPECT_EQ(30000, config->TimerInterval);
  EXPECT_EQ(5, config->SleepInterval);
}

// Follows an upgrade: a file without a Version gives its password unchanged, the first save writes
// it scrambled together with a Version, and the next load must arrive at the same password again.
TEST(SettingsFile, PasswordOfAnEarlierVersionIsTakenUnchangedAndStoredScrambled) {
  SettingsSite first;
  first.StoreDataIni("[_Cubbet_]\r\nSysopPassword=PLAINPW\r\n");
  LoadSettings(first.system().store, ReadDataIni(first.system().store));
  EXPECT_FALSE(first.system().store.scrambledPasswords);
  EXPECT_EQ("PLAINPW", first.config()->SysopPassword);

  ASSERT_TRUE(SaveSettings(first.system().store));
  const std::string stored = ReadIniFile(first.DataIni()).ReadString("_Cubbet_", "SysopPassword", "");
  // The stored form is 40 upper-case hexadecimal digits, that is 20 bytes, although the password
  // has only 7 characters.
  EXPECT_TRUE(std::regex_match(stored, std::regex("[0-9A-F]{40}"))) << stored;

  // A separate system has to do the second load, since the first one still holds the password in
  // memory.
  SettingsSite restarted;
  restarted.UseDataIniOf(first);
  LoadSettings(restarted.system().store, ReadDataIni(restarted.system().store));
  EXPECT_TRUE(restarted.system().store.scrambledPasswords);
  EXPECT_EQ("PLAINPW", restarted.config()->SysopPassword);
}

// The Version promises the stored form, and SECRETPW is not in it. The load throws before it
// changes the configuration, so no half-read settings are left behind.
TEST(SettingsFile, PasswordNotInTheStoredFormThrowsAndChangesNothing) {
  SettingsSite s;
  s.StoreDataIni("[_Cubbet_]\r\nVersion=QZKW304\r\nMaxCubbet=30\r\nSysopPassword=SECRETPW\r\n");
  EXPECT_THROW(LoadSettings(s.system().store, ReadDataIni(s.system().store)), std::invalid_argument);
  EXPECT_FALSE(s.system().store.scrambledPasswords);
  EXPECT_EQ("", s.config()->Version);
  // Neither the file's 30 nor the default of 100 has arrived; the field still has its value from
  // before the load.
  EXPECT_EQ(0, s.config()->MaxCubbet);
}

TEST(SettingsFile, NumbersOutsideTheirFormGiveDefaultsOrTheirLowBits) {
  struct Case {
    std::string line;
    // A 64-bit result holds both the signed fields and the unsigned TimeOut, so -3 and 4294967295
    // can be compared without wrapping.
    std::function<std::int64_t(const TConfig&)> field;
    std::int64_t expected;
  };
  // The security fields keep the low byte: 258 is 256 + 2 and gives 2, and -1 gives 255. TimeOut
  // accepts -2147483648 to 4294967295 and keeps the low 32 bits, so -1294967296 becomes 4294967296
  // - 1294967296 = 3000000000; one step beyond either end gives the default. Fractions, exponents,
  // hexadecimal, double signs and empty values give the default too, while a single plus sign is
  // accepted. No narrower range is enforced: HtmlTag=7 and SleepInterval=-3 stay.
  const std::vector<Case> cases = {
      {"UserSecurity=258", [](const TConfig& c) { return c.UserSecurity; }, 2},
      {"ConfigSecurity=-1", [](const TConfig& c) { return c.ConfigSecurity; }, 255},
      {"HtmlTag=7", [](const TConfig& c) { return c.HtmlTag; }, 7},
      {"HtmlTag=x", [](const TConfig& c) { return c.HtmlTag; }, 1},
      {"MaxCubbet=12.5", [](const TConfig& c) { return c.MaxCubbet; }, 100},
      {"MaxDays=ten", [](const TConfig& c) { return c.MaxDays; }, 10},
      {"MaxFiles=", [](const TConfig& c) { return c.MaxFiles; }, 50},
      {"MaxSize=99999999999", [](const TConfig& c) { return c.MaxSize; }, 5},
      {"MaxSession=+40", [](const TConfig& c) { return c.MaxSession; }, 40},
      {"TimerInterval=0x10", [](const TConfig& c) { return c.TimerInterval; }, 60000},
      {"SleepInterval=-3", [](const TConfig& c) { return c.SleepInterval; }, -3},
      {"TimeOut=0", [](const TConfig& c) { return c.TimeOut; }, 0},
      {"TimeOut=4294967295", [](const TConfig& c) { return c.TimeOut; }, 4294967295},
      {"TimeOut=-1294967296", [](const TConfig& c) { return c.TimeOut; }, 3000000000},
      {"TimeOut=4294967296", [](const TConfig& c) { return c.TimeOut; }, 1200000},
      {"TimeOut=-2147483649", [](const TConfig& c) { return c.TimeOut; }, 1200000},
      {"TimeOut=1e6", [](const TConfig& c) { return c.TimeOut; }, 1200000},
      {"TimeOut=+-5", [](const TConfig& c) { return c.TimeOut; }, 1200000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A new site for each case, so that no value can carry over from the case before.
    SettingsSite s;
    s.StoreDataIni("[_Cubbet_]\r\n" + c.line + "\r\n");
    LoadSettings(s.system().store, ReadDataIni(s.system().store));
    EXPECT_EQ(c.expected, c.field(*s.config()));
  }
}

// Only 1 and 0 set the status. Another number leaves it alone, so "Status=2" is tried over both
// states, whereas a missing key or a word closes an open site just as 0 does.
TEST(SettingsFile, StatusOpensOnOneClosesOnZeroAndOtherwiseStaysAsItWas) {
  struct Case {
    std::string line;
    // The status in memory when the load starts; it matters only for numbers other than 0 and 1.
    bool before;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"Status=1", false, true}, {"Status=0", true, false}, {"Status=2", false, false},   {"Status=2", true, true},
      {"Status=-1", true, true}, {"", true, false},         {"Status=open", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + (c.before ? " over open" : " over closed"));
    SettingsSite s;
    s.system().store.config.Update([&](TConfig& config) { config.Status = c.before; });
    s.StoreDataIni("[_Cubbet_]\r\n" + c.line + "\r\n");
    LoadSettings(s.system().store, ReadDataIni(s.system().store));
    EXPECT_EQ(c.expected, s.config()->Status);
  }
}

TEST(SettingsFile, SavedSettingsReadBackAfterARestart) {
  SettingsSite first;
  const std::string password = PasswordInMemory("pass1234", first.system().deployment().maskKey);
  // Each value differs from the default that a load would fill in, so a key that was lost in the
  // file or not read back shows up as a difference.
  first.system().store.config.Update([&](TConfig& c) {
    c.HostName = "files.example.test";
    c.DataDirectory = "/data/cubbets";
    c.MaxCubbet = 40;
    c.MaxDays = 3;
    c.MaxFiles = 9;
    c.MaxSize = 12;
    c.MaxSession = 20;
    c.CubbetName = "貸し箱広場"_sj;
    c.Status = true;
    c.SysopPassword = password;
    c.SysopEMail = "sysop@example.test";
    c.UserSecurity = 1;
    c.ConfigSecurity = 0;
    c.HtmlTag = 2;
    c.TimeOut = 3000000000u;  // above the signed 32-bit range
    c.TimerInterval = 15000;
    c.SleepInterval = 2;
  });
  ASSERT_TRUE(SaveSettings(first.system().store));
  // Written as an unsigned number; as a signed 32-bit value it would stand in the file as
  // -1294967296.
  EXPECT_EQ("3000000000", ReadIniFile(first.DataIni()).ReadString("_Cubbet_", "TimeOut", ""));

  SettingsSite restarted;
  restarted.UseDataIniOf(first);
  LoadSettings(restarted.system().store, ReadDataIni(restarted.system().store));
  const auto saved = first.config();
  const auto read = restarted.config();
  EXPECT_EQ(saved->HostName, read->HostName);
  EXPECT_EQ(saved->DataDirectory, read->DataDirectory);
  EXPECT_EQ(saved->MaxCubbet, read->MaxCubbet);
  EXPECT_EQ(saved->MaxDays, read->MaxDays);
  EXPECT_EQ(saved->MaxFiles, read->MaxFiles);
  EXPECT_EQ(saved->MaxSize, read->MaxSize);
  EXPECT_EQ(saved->MaxSession, read->MaxSession);
  EXPECT_EQ(saved->CubbetName, read->CubbetName);
  EXPECT_EQ(saved->Status, read->Status);
  EXPECT_EQ(password, read->SysopPassword);
  EXPECT_EQ(saved->SysopEMail, read->SysopEMail);
  EXPECT_EQ(saved->UserSecurity, read->UserSecurity);
  EXPECT_EQ(saved->ConfigSecurity, read->ConfigSecurity);
  EXPECT_EQ(saved->HtmlTag, read->HtmlTag);
  EXPECT_EQ(saved->TimeOut, read->TimeOut);
  EXPECT_EQ(saved->TimerInterval, read->TimerInterval);
  EXPECT_EQ(saved->SleepInterval, read->SleepInterval);
  // The test never sets a Version; the save puts it into the file by itself.
  EXPECT_EQ("QZKW304", read->Version);
}

// The section keeps its place and the spelling of its header. The known keys come first in their
// fixed order, whatever their order and case before, and an unknown key follows them; of two
// unknown keys with the same name only the first survives.
TEST(SettingsFile, SaveRewritesItsSectionInOrderAndLeavesTheOthers) {
  SettingsSite s;
  s.StoreDataIni(
      "[_List_]\r\n"
      "1=first\r\n"
      "\r\n"
      "[_cubbet_]\r\n"
      "SleepInterval=9\r\n"
      "Extra=kept\r\n"
      "status=1\r\n"
      "Version=old\r\n"
      "Extra=second of two\r\n"
      "\r\n"
      "[_HTML_]\r\n"
      "BodyTextcolor=#000000\r\n");
  // Nothing was loaded, so the other fields are still zero or empty. That is why the file's
  // SleepInterval=9 and status=1 come out as 0: saving writes the memory and does not merge the
  // old values in.
  s.system().store.config.Update([](TConfig& c) {
    c.MaxCubbet = 100;
    c.TimeOut = 5;
  });
  ASSERT_TRUE(SaveSettings(s.system().store));
  EXPECT_EQ(
      "[_List_]\r\n"
      "1=first\r\n"
      "\r\n"
      "[_cubbet_]\r\n"
      "Version=QZKW304\r\n"
      "CGIdir=" +
          s.t.site.str() +
          "\r\n"
          "HostName=\r\n"
          "AliasName=\r\n"
          "DataDirectory=\r\n"
          "MaxCubbet=100\r\n"
          "MaxDays=0\r\n"
          "MaxFiles=0\r\n"
          "MaxSize=0\r\n"
          "MaxSession=0\r\n"
          "CubbetName=\r\n"
          "Status=0\r\n"
          "SysopPassword=\r\n"
          "SysopEMail=\r\n"
          "UserSecurity=0\r\n"
          "ConfigSecurity=0\r\n"
          "HtmlTag=0\r\n"
          "TimeOut=5\r\n"
          "TimerInterval=0\r\n"
          "SleepInterval=0\r\n"
          "Extra=kept\r\n"
          "\r\n"
          "[_HTML_]\r\n"
          "BodyTextcolor=#000000\r\n",
      s.DataIniText());
}

TEST(SettingsFile, SaveIntoAnUnwritablePlaceLogsAndKeepsTheOldFile) {
  SettingsSite s;
  const std::string old = "[_Cubbet_]\r\nMaxCubbet=30\r\n";
  s.StoreDataIni(old);
  // The file itself stands where the folder of the new path would have to be.
  const std::string unwritable = (s.DataIni() / "_Cubbet.ini").string();
  // A path that leads through a regular file cannot be opened whatever the user's rights, so the
  // test also works for root, whom permission bits would not stop.
  s.system().store.config.Update([&](TConfig& c) { c.DataIniFile = unwritable; });

  // The failure is reported by the result and a log line, not by an exception.
  EXPECT_FALSE(SaveSettings(s.system().store));
  EXPECT_EQ(old, s.DataIniText());
  EXPECT_NE(std::string::npos, s.t.Log().find(FailureLine(unwritable))) << Cp932ToUtf8(s.t.Log());
}

TEST(SettingsFile, FolderKeyRecordsTheIniDirectoryMasked) {
  // The mask key is chosen here because the test undoes the masking below with the same number.
  Deployment deployment;
  deployment.maskKey = 0x3C;
  SettingsSite s(deployment);
  // An old Key is already there, so the save has to replace it and not add a second one.
  testing::WriteFile(s.t.site.path() / "Cubbet.ini", "[Pre_CubbetPlaza]\r\nKey=00\r\n");
  ASSERT_TRUE(SaveIniFolderKey(s.system().store));

  const IniFile written = ReadIniFile(s.t.site.path() / "Cubbet.ini");
  const std::string key = written.ReadString("Pre_CubbetPlaza", "Key", "");
  EXPECT_TRUE(std::regex_match(key, std::regex("([0-9A-F]{2})+"))) << key;
  // Undoes the two steps in reverse: the hexadecimal digits become bytes again, and MaskText with
  // the same key turns those back into the directory.
  EXPECT_EQ(s.config()->IniDirectory, MaskText(HexDecode(key), 0x3C));
  EXPECT_EQ("[Pre_CubbetPlaza]\r\nKey=" + key + "\r\n", testing::ReadFile(s.t.site.path() / "Cubbet.ini"));
}

TEST(SettingsFile, FolderKeyIntoAnUnwritablePlaceLogs) {
  SettingsSite s;
  // A plain file stands where the path needs a folder, so Cubbet.ini cannot be created below it.
  testing::WriteFile(s.t.site.path() / "blocker", "");
  const std::string unwritable = (s.t.site.path() / "blocker" / "Cubbet.ini").string();
  s.system().store.config.Update([&](TConfig& c) { c.CgiIniFile = unwritable; });

  EXPECT_FALSE(SaveIniFolderKey(s.system().store));
  // The folder key shares its failure message with the settings, with the full path of the file
  // that could not be written.
  EXPECT_NE(std::string::npos, s.t.Log().find(FailureLine(unwritable))) << Cp932ToUtf8(s.t.Log());
}

}  // namespace
}  // namespace cubbet
