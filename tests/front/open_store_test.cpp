/*
 * Fills a temporary site directory with ini files and folders, runs OpenStore on it, and checks
 * what the start-up left behind: the files on disk, the loaded configuration, the table of cubbet
 * slots and the log. Input has to be in place before Open, because the start-up reads, rewrites,
 * moves and deletes these files in one call. Settings() reads the settings file back from disk,
 * while Config() shows what the system holds in memory, so a test can compare the two. Restarts
 * are played by a second system on the same directory, and a retried start-up by a second Open on
 * the same system.
 */
#include "front/open_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include "common/codecs.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "store/cubbet_table.h"
#include "support/test_system.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;
using namespace literals;
using testing::ReadFile;
using testing::TestSystem;
using testing::WriteFile;

// The texts of the log's entries, without their time stamps.
std::vector<std::string> LogTexts(const TestSystem& t) {
  // Finds entries by the one time stamp of the test clock, so an entry written at another time
  // would not be returned. Each text runs from the end of the stamp to the next line break: "11/20
  // 09:05:33 : Timer Stop\r\n" gives "Timer Stop". An entry that carries a line break of its own
  // is cut there.
  std::vector<std::string> texts;
  const std::string log = t.Log();
  const std::string stamp = "11/20 09:05:33 : ";
  for (std::size_t at = log.find(stamp); at != std::string::npos; at = log.find(stamp, at + 1)) {
    const std::size_t begin = at + stamp.size();
    texts.push_back(log.substr(begin, log.find("\r\n", begin) - begin));
  }
  return texts;
}

// Compares whole entry texts, not parts of them, so a message that is merely longer than expected
// counts as missing.
bool Logged(const TestSystem& t, const std::string& text) {
  const auto texts = LogTexts(t);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Holds one system whose CGI directory is already set but whose store is not yet open, which
// leaves a test room to write its files before Open().
struct Started {
  explicit Started(Deployment deployment = {}) : t(std::move(deployment)) { t.SetCgiDirectory(); }
  bool Open() { return OpenStore(*t.system); }
  // Keeps the fetched configuration in the member, so the returned reference outlives the call.
  // The next Config() replaces that pointer, so take values from the reference before calling
  // again.
  const TConfig& Config() { return *(config = t.system->config.Get()); }
  // Parses the file anew on each call and takes its path from the loaded configuration, so it
  // follows a settings file that the start-up moved elsewhere.
  IniFile Settings() { return ReadIniFile(Config().DataIniFile); }
  fs::path Site() const { return t.site.path(); }

  TestSystem t;
  std::shared_ptr<const TConfig> config;
};

// Starts from a directory without any ini file, so all the values below are ones the start-up
// supplied itself.
TEST(OpenStore, ANewInstallation) {
  Started s;
  ASSERT_TRUE(s.Open());
  const std::string site = s.t.site.str();
  // Cubbet.ini does not hold the settings directory in plain text: the path is masked with the
  // default key and then written as hex digits.
  const std::string key = HexEncode(MaskText(site, kDefaultMaskKey));

  EXPECT_EQ(ReadFile(s.Site() / "Cubbet.ini"), "[Pre_CubbetPlaza]\r\nKey=" + key + "\r\n");
  EXPECT_EQ(s.Config().IniDirectory, site);
  EXPECT_EQ(s.Config().DataDirectory, site + "/Cubbet_Data");
  EXPECT_TRUE(fs::is_directory(s.Site() / "Cubbet_Data"));
  const IniFile settings = s.Settings();
  EXPECT_EQ(settings.ReadString("_Cubbet_", "Version", ""), "QZKW304");
  EXPECT_EQ(settings.ReadString("_Cubbet_", "DataDirectory", ""), site + "/Cubbet_Data");
  EXPECT_EQ(settings.ReadString("_Cubbet_", "HostName", ""), "cubbethost.example.test");
  EXPECT_EQ(settings.ReadString("_Cubbet_", "TimerInterval", ""), "60000");
  EXPECT_EQ(settings.ReadString("_HTML_", "BodyBgcolor", ""), "#FFFFFF");
  EXPECT_FALSE(s.t.system->scrambledPasswords);

  // The whole log is compared, so order and number of entries count as well. "Data Directory"
  // stands there twice: first the site itself, then, after the data folder has been set up,
  // Cubbet_Data below it.
  const std::vector<std::string> expected = {
      "<<<---  CGI Cubbet Open  --->>> : CGI Cubbet Ver.3.04.71520093R",
      "   Host     = cubbethost",
      "   HostName = cubbethost.example.test",
      "   HostAddr = 192.0.2.10",
      "Host_Name      = cubbethost.example.test",
      "Alias_Name     = ",
      "CGI Directory  = " + site,
      "INI Directory  = " + site,
      "Data Directory = " + site,
      "Key            = " + key,
      "Sysop E-Mail   = ",
      "Num of Cubbets = 0",
      "Module Handle  = " + std::to_string(::getpid()),
      "Timer Stop",
      "Data Directory = " + site + "/Cubbet_Data",
  };
  EXPECT_EQ(LogTexts(s.t), expected);
}

// Two systems run one after the other on one directory, so whatever the second one knows must have
// come through the files that the first one wrote.
TEST(OpenStore, ARestartReadsTheInstallationBackWithItsPasswords) {
  TestSystem first;
  first.SetCgiDirectory();
  WriteFile(first.site.path() / "_Cubbet.ini",
            "[_Cubbet_]\r\nSysopPassword=" + PasswordInMemory("admin", kDefaultMaskKey) + "\r\n");
  ASSERT_TRUE(OpenStore(*first.system));
  const std::string stored = ReadIniFile(first.site.path() / "_Cubbet.ini").ReadString("_Cubbet_", "SysopPassword", "");
  // The stored form is checked by its length alone. Its value is checked further down, through
  // what the second start loads from it.
  EXPECT_EQ(stored.size(), 40u);

  // A second process on the same directory finds the key of Cubbet.ini.
  auto restarted = testing::RestartedSystem(first);
  CubbetSystem& second = *restarted;
  ASSERT_TRUE(OpenStore(second));
  EXPECT_TRUE(second.scrambledPasswords);
  // The password went in as "admin" and is expected back in the form that belongs to "ADMIN", so
  // the round trip through the file has to end at the upper-case spelling.
  EXPECT_EQ(second.config.Get()->SysopPassword, PasswordInMemory("ADMIN", kDefaultMaskKey));
  EXPECT_EQ(second.config.Get()->DataDirectory, first.site.str() + "/Cubbet_Data");
  EXPECT_EQ(second.config.Get()->IniDirectory, first.site.str());
  EXPECT_TRUE(fs::is_directory(first.site.path() / "Cubbet_Data"));
  // A start that moved the data folder down once more, although it had been moved already, would
  // leave this nested folder.
  EXPECT_FALSE(fs::exists(first.site.path() / "Cubbet_Data" / "Cubbet_Data"));
}

// Both files exist here and disagree on CubbetName. Settings found in Cubbet.ini win over those in
// _Cubbet.ini, and Cubbet.ini is afterwards reduced to the key that points to the settings
// directory.
TEST(OpenStore, AnOldCubbetIniWithSettingsBecomesTheSettingsFile) {
  Started s;
  WriteFile(s.Site() / "Cubbet.ini", "[_Cubbet_]\r\nCubbetName=Old Plaza\r\nMaxCubbet=12\r\n");
  WriteFile(s.Site() / "_Cubbet.ini", "[_Cubbet_]\r\nCubbetName=replaced\r\n");
  ASSERT_TRUE(s.Open());
  EXPECT_EQ(s.Config().CubbetName, "Old Plaza");
  EXPECT_EQ(s.Config().MaxCubbet, 12);
  EXPECT_EQ(s.Settings().ReadString("_Cubbet_", "CubbetName", ""), "Old Plaza");
  EXPECT_EQ(ReadFile(s.Site() / "Cubbet.ini"),
            "[Pre_CubbetPlaza]\r\nKey=" + HexEncode(MaskText(s.t.site.str(), kDefaultMaskKey)) + "\r\n");
}

// The relocation file names a new folder for the settings and one for the data. The first exists
// already, the second does not.
TEST(OpenStore, ARelocationFileMovesTheSettingsFileAndIsRetired) {
  Started s;
  const std::string elsewhere = (s.Site() / "ini-elsewhere").string();
  const std::string data = (s.Site() / "data-elsewhere").string();
  fs::create_directory(elsewhere);
  WriteFile(s.Site() / "Cubbet_rmv.ini", "[NewFolders]\r\nIniFileFolder=" + elsewhere + "\r\nDataFolder=" + data + "\r\n");
  // A backup from an earlier relocation is in the way, so retiring the file has to replace it
  // instead of failing on the taken name.
  WriteFile(s.Site() / "Cubbet_rmv.bak", "an older one");
  ASSERT_TRUE(s.Open());

  EXPECT_EQ(s.Config().IniDirectory, elsewhere);
  EXPECT_EQ(s.Config().DataDirectory, data);
  EXPECT_TRUE(fs::is_regular_file(elsewhere + "/_Cubbet.ini"));
  EXPECT_FALSE(fs::exists(s.Site() / "_Cubbet.ini"));
  const std::string key = ReadIniFile(s.Site() / "Cubbet.ini").ReadString("Pre_CubbetPlaza", "Key", "");
  // Masking with the same key a second time gives the plain text back, so the same function serves
  // to read the key.
  EXPECT_EQ(MaskText(HexDecode(key), kDefaultMaskKey), elsewhere);
  EXPECT_FALSE(fs::exists(s.Site() / "Cubbet_rmv.ini"));
  // The backup holds the bytes of the relocation file just applied, which shows that it was
  // renamed or copied whole.
  EXPECT_EQ(ReadFile(s.Site() / "Cubbet_rmv.bak"), "[NewFolders]\r\nIniFileFolder=" + elsewhere + "\r\nDataFolder=" + data + "\r\n");
}

// Without IniFileFolder the settings stay in the site directory and the relocation file keeps its
// name. Its DataFolder therefore takes effect again on the next start.
TEST(OpenStore, ARelocationFileWithoutIniFolderIsAppliedOnEveryStartAndKept) {
  Started s;
  const std::string data = (s.Site() / "data-elsewhere").string();
  WriteFile(s.Site() / "Cubbet_rmv.ini", "[NewFolders]\r\nDataFolder=" + data + "\r\n");
  ASSERT_TRUE(s.Open());
  EXPECT_EQ(s.Config().DataDirectory, data);
  EXPECT_EQ(s.Config().IniDirectory, s.t.site.str());
  EXPECT_TRUE(fs::exists(s.Site() / "Cubbet_rmv.ini"));
  EXPECT_FALSE(fs::exists(s.Site() / "Cubbet_rmv.bak"));

  // The administrator's own DataDirectory is overridden again on the next start.
  UpdateIniFile(s.Settings().ReadString("_Cubbet_", "CGIdir", "") + "/_Cubbet.ini",
                [](IniFile& ini) { ini.WriteString("_Cubbet_", "DataDirectory", "/somewhere/else"); });
  auto again = testing::RestartedSystem(s.t);
  ASSERT_TRUE(OpenStore(*again));
  EXPECT_EQ(again->config.Get()->DataDirectory, data);
  EXPECT_TRUE(fs::exists(s.Site() / "Cubbet_rmv.ini"));
}

// Of the nine entries three survive: 3, 12 and "7 ", whose trailing blank is dropped. Zero and -4
// are below the range, 21 and 101 are above MaxCubbet=20, 5 has no name and x is no number.
TEST(OpenStore, ListEntriesThatNameNoOfferedCubbetAreRemoved) {
  Started s;
  WriteFile(s.Site() / "_Cubbet.ini",
            "[_Cubbet_]\r\nVersion=QZKW304\r\nMaxCubbet=20\r\n"
            "[_List_]\r\n0=zero\r\n3=Three\r\n101=above\r\n21=over max\r\n5=\r\nx=not a number\r\n-4=negative\r\n"
            "12=Twelve\r\n7 =seven\r\n"
            "[###_3_###]\r\nName=Three\r\nUsedFlag=1\r\n"
            "[###_12_###]\r\nName=Twelve\r\nUsedFlag=1\r\n"
            "[###_7_###]\r\nName=seven\r\nUsedFlag=1\r\n");
  ASSERT_TRUE(s.Open());
  EXPECT_EQ(s.Config().NumOfCubbets, 3);
  // The highest number in the list, not the count: 3, 7 and 12 give 12.
  EXPECT_EQ(s.Config().HighestCubbet, 12);
  const auto list = s.Settings().SectionValues("_List_");
  // Sorted by entry text without regard to case: "12=Twelve" < "3=Three" < "7=seven".
  const std::vector<IniFile::Entry> expected = {{"12", "Twelve"}, {"3", "Three"}, {"7", "seven"}};
  EXPECT_EQ(list, expected);
  for (const int number : {3, 7, 12}) EXPECT_NE(s.t.system->cubbets.Slot(number), nullptr) << number;
  // Entries removed from the list must not get a slot in memory either.
  for (const int number : {5, 21}) EXPECT_EQ(s.t.system->cubbets.Slot(number), nullptr) << number;
  EXPECT_EQ(s.t.system->cubbets.Slot(3)->record.Get()->Name, "Three");
}

// Cubbet 7 has a section and a folder but no entry in _List_, and the list decides. The section
// and the folder, with everything in it, have to go.
TEST(OpenStore, WhatIsLeftOfUnlistedCubbetsIsErased) {
  Started s;
  const std::string data = s.t.site.str() + "/data";
  fs::create_directories(data + "/_7_/inner");
  WriteFile(data + "/_7_/inner/1.txt", "old");
  WriteFile(s.Site() / "_Cubbet.ini",
            "[_Cubbet_]\r\nVersion=QZKW304\r\nDataDirectory=" + data + "\r\n"
            "[###_7_###]\r\nName=claimed but never set up\r\n");
  ASSERT_TRUE(s.Open());
  EXPECT_FALSE(s.Settings().SectionExists("###_7_###"));
  EXPECT_FALSE(fs::exists(data + "/_7_"));
  EXPECT_TRUE(Logged(s.t, "<Maintenance> Remove Cubbet Data # 7"));
  // The inner folder gets a log entry of its own beside that of the outer one. The literals are
  // converted to CP932, the encoding in which the log holds these texts.
  EXPECT_TRUE(Logged(s.t, "#ﾌｫﾙﾀﾞ削除成功   # "_sj + data + "/_7_/inner"));
  EXPECT_TRUE(Logged(s.t, "#ﾌｫﾙﾀﾞ削除成功   # "_sj + data + "/_7_"));
}

TEST(OpenStore, TemporaryCopiesOfTheIniFilesLeftByACrashAreRemoved) {
  Started s;
  const fs::path elsewhere = s.Site() / "ini-elsewhere";
  fs::create_directory(elsewhere);
  WriteFile(s.Site() / "Cubbet_rmv.ini", "[NewFolders]\r\nIniFileFolder=" + elsewhere.string() + "\r\n");
  // A leftover is recognised by its name: a dot, the name of the ini file, another dot and six
  // letters or digits. The site directory and the relocated settings folder are both searched.
  const std::vector<fs::path> stale = {s.Site() / ".Cubbet.ini.a1B2c3", s.Site() / "._Cubbet.ini.Zz9Yy8",
                                       elsewhere / "._Cubbet.ini.000000"};
  // Near misses that must survive: "a1B2c" has five characters instead of six, and Cubbet_rmv.ini
  // is not one of the files whose copies are removed.
  const std::vector<fs::path> kept = {s.Site() / ".Cubbet.ini.a1B2c", elsewhere / ".Cubbet_rmv.ini.a1B2c3"};
  for (const fs::path& path : stale) WriteFile(path, "[_Cubbet_]\r\nSysopPassword=0123456789\r\n");
  for (const fs::path& path : kept) WriteFile(path, "not ours");
  ASSERT_TRUE(s.Open());
  for (const fs::path& path : stale) {
    EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_TRUE(Logged(s.t, "<Maintenance> Remove " + path.string())) << path;
  }
  for (const fs::path& path : kept) EXPECT_EQ(ReadFile(path), "not ours") << path;
}

// Each setting has its own upper limit: HtmlTag falls from 5 to 1, UserSecurity from 7 to 2 and
// ConfigSecurity from 3 to 2.
TEST(OpenStore, AccessLevelsAboveTwoAreClamped) {
  Started s;
  WriteFile(s.Site() / "_Cubbet.ini", "[_Cubbet_]\r\nHtmlTag=5\r\nUserSecurity=7\r\nConfigSecurity=3\r\n");
  ASSERT_TRUE(s.Open());
  EXPECT_EQ(s.Config().HtmlTag, 1);
  EXPECT_EQ(s.Config().UserSecurity, 2);
  EXPECT_EQ(s.Config().ConfigSecurity, 2);
  // The reduced values are written back to the file too, so file and memory agree after the start.
  EXPECT_EQ(s.Settings().ReadString("_Cubbet_", "HtmlTag", ""), "1");
  EXPECT_EQ(s.Settings().ReadString("_Cubbet_", "UserSecurity", ""), "2");
}

// The settings carry no Version, and the folder of cubbet 3 lies directly in the site directory.
// Cubbet 9 is listed without any folder, which must not stop the move.
TEST(OpenStore, AnEarlierVersionsCubbetFoldersMoveIntoTheDataFolder) {
  Started s;
  const std::string site = s.t.site.str();
  fs::create_directory(site + "/_3_");
  WriteFile(site + "/_3_/Content.dat", "index");
  WriteFile(s.Site() / "_Cubbet.ini",
            "[_List_]\r\n3=Three\r\n9=Nine\r\n[###_3_###]\r\nName=Three\r\nUsedFlag=1\r\n"
            "[###_9_###]\r\nName=Nine\r\nUsedFlag=1\r\n");
  ASSERT_TRUE(s.Open());
  EXPECT_EQ(ReadFile(site + "/Cubbet_Data/_3_/Content.dat"), "index");
  EXPECT_FALSE(fs::exists(site + "/_3_"));
  EXPECT_EQ(s.Config().DataDirectory, site + "/Cubbet_Data");
}

// A plain file takes the name of the data folder, so the folder cannot be made. Open reports
// failure, and the configuration still names the old directory instead of one that does not exist.
TEST(OpenStore, AMigrationThatCannotCreateTheDataFolderFails) {
  Started s;
  WriteFile(s.Site() / "Cubbet_Data", "a file where the folder belongs");
  EXPECT_FALSE(s.Open());
  EXPECT_EQ(s.Config().DataDirectory, s.t.site.str());
}

// Opens the same system twice with the list changed in between. The second start has to drop
// cubbet 4 from memory and not just add cubbet 6, or the count would be 2 instead of 1.
TEST(OpenStore, ARetriedStartUpLoadsTheTablesAnew) {
  Started s;
  WriteFile(s.Site() / "_Cubbet.ini", "[_Cubbet_]\r\nVersion=QZKW304\r\n[_List_]\r\n4=Four\r\n[###_4_###]\r\nName=Four\r\n");
  ASSERT_TRUE(s.Open());
  UpdateIniFile(s.Config().DataIniFile, [](IniFile& ini) {
    ini.EraseSection("_List_");
    ini.WriteString("_List_", "6", "Six");
    ini.WriteString("###_6_###", "Name", "Six");
  });
  ASSERT_TRUE(s.Open());
  EXPECT_EQ(s.t.system->cubbets.Slot(4), nullptr);
  ASSERT_NE(s.t.system->cubbets.Slot(6), nullptr);
  EXPECT_EQ(s.Config().NumOfCubbets, 1);
  EXPECT_EQ(s.Config().HighestCubbet, 6);
}

}  // namespace
}  // namespace cubbet
