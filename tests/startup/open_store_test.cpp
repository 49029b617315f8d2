/*
 * Runs the start-up of the store over site folders in many states, from empty to moved or left
 * behind by a crash, and checks the settings, tables, folders and log lines that result. Started
 * prepares a temporary site but does not open it, so a test writes its files first, then calls
 * Open and looks at the outcome. StartedWithData adds a data folder and settings of the current
 * version; RestartedSystem stands for a second process over the same files. The system's clock
 * stands at 2003/11/20 09:05:33, a moment that shows in the log stamps and in the names of folders
 * set aside.
 */
#include "startup/open_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "common/codecs.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "store/content_index.h"
#include "store/content_record.h"
#include "store/cubbet_folder.h"
#include "store/cubbet_store.h"
#include "store/cubbet_table.h"
#include "support/list_in_step.h"
#include "support/listed_cubbet.h"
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
  std::vector<std::string> texts;
  const std::string log = t.Log();
  // The stamp both marks where an entry begins and selects it: an entry written at any other time
  // would not be returned.
  const std::string stamp = "11/20 09:05:33 : ";
  for (std::size_t at = log.find(stamp); at != std::string::npos; at = log.find(stamp, at + 1)) {
    const std::size_t begin = at + stamp.size();
    // An entry ends at its line break. Without one, find gives npos and the length is a huge
    // number, which substr cuts to the rest of the log.
    texts.push_back(log.substr(begin, log.find("\r\n", begin) - begin));
  }
  return texts;
}

// Compares whole entries, not parts of them. Tests that know only the beginning of a line go
// through LogTexts and starts_with.
bool Logged(const TestSystem& t, const std::string& text) {
  const auto texts = LogTexts(t);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

struct Started {
  // Only the CGI directory is set here. Opening is left to the test, because the files that the
  // start-up is to find must be written before it.
  explicit Started(Deployment deployment = {}) : t(std::move(deployment)) { t.SetCgiDirectory(); }
  bool Open() { return OpenStore(*t.system); }
  // The reference points into the snapshot that the member config keeps alive. The next call of
  // Config or Settings replaces that pointer, so values needed for longer must be copied.
  const TConfig& Config() { return *(config = t.system->store.config.Get()); }
  // Reads the file anew at each call, so a check through it proves what reached the disk and not
  // just what is in memory.
  IniFile Settings() { return ReadIniFile(Config().DataIniFile); }
  fs::path Site() const { return t.site.path(); }

  TestSystem t;
  std::shared_ptr<const TConfig> config;
};

TEST(OpenStore, ANewInstallation) {
  Started s;
  ASSERT_TRUE(s.Open());
  const std::string site = s.t.site.str();
  // The key is the folder of the settings file, masked and then written in hex. Unmasking is the
  // same MaskText call again, which later tests use to read a key back.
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
  EXPECT_FALSE(s.t.system->store.scrambledPasswords);

  // The whole list is compared, so an additional, absent or reordered line fails the test. The
  // data directory appears twice: first as the site itself, in the summary, and last as the folder
  // Cubbet_Data, which is settled after the summary is logged.
  const std::vector<std::string> expected = {
      "<<<---  CGI Cubbet Open  --->>> : CGI Cubbet Ver.3.04.71520093R",
      "   < タイマ起動 >"_sj,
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
      "Timer ID       = 1 ;   Timer Handle   = " + std::to_string(s.t.system->timer.Handle()),
      "Timer Interval = 60000 ;   Sleep Interval = 1",
      "Data Directory = " + site + "/Cubbet_Data",
  };
  EXPECT_EQ(LogTexts(s.t), expected);
  EXPECT_NE(s.t.system->timer.Handle(), 0);
}

// An interval of zero leaves the timer ID at 0, and "Timer Stop" is logged instead of the line for
// a started timer.
TEST(OpenStore, WithoutTimerIntervalNoTimerRuns) {
  Started s;
  WriteFile(s.Site() / "_Cubbet.ini", "[_Cubbet_]\r\nTimerInterval=0\r\n");
  ASSERT_TRUE(s.Open());
  EXPECT_EQ(s.t.system->timer.TimerId(), 0u);
  EXPECT_TRUE(Logged(s.t, "Timer Stop"));
  EXPECT_FALSE(Logged(s.t, "   < タイマ起動 >"_sj));
}

// The timer of the failed start-up keeps running until the next start-up replaces it.
TEST(OpenStore, ARetriedStartUpLeavesOneTimer) {
  Started s;
  // A regular file with this name keeps the folder from being created. The start-up fails at that
  // point, which lies after the start of the timer.
  WriteFile(s.Site() / "Cubbet_Data", "a file where the folder belongs");
  ASSERT_FALSE(s.Open());
  const std::uint32_t failed = s.t.system->timer.TimerId();
  // Kept as text before the second start-up, since the timer object reports only its current
  // handle.
  const std::string failedHandle = std::to_string(s.t.system->timer.Handle());
  EXPECT_NE(failed, 0u);
  fs::remove(s.Site() / "Cubbet_Data");
  ASSERT_TRUE(s.Open());
  const std::uint32_t running = s.t.system->timer.TimerId();
  EXPECT_NE(running, 0u);
  EXPECT_NE(running, failed);
  // A single sleeper on the test's clock means that the thread of the first timer no longer waits
  // there beside the new one.
  EXPECT_EQ(s.t.timerClock->AwaitSleepers(), 1);

  std::vector<std::string> timerLines;
  for (const std::string& text : LogTexts(s.t)) {
    // Keeps the start, stop and summary lines of the timer and drops the rest, so their order can
    // be compared across both start-ups.
    if (text.starts_with("   < ") || text.starts_with("Timer ID")) timerLines.push_back(text);
  }
  const auto summary = [](std::uint32_t id, const std::string& handle) {
    return "Timer ID       = " + std::to_string(id) + " ;   Timer Handle   = " + handle;
  };
  const std::string handle = std::to_string(s.t.system->timer.Handle());
  // The old timer is stopped before the new one starts, and each summary carries the ID and handle
  // of the timer that was running at its time.
  EXPECT_EQ(timerLines,
            (std::vector<std::string>{"   < タイマ起動 >"_sj, summary(failed, failedHandle), "   < タイマ停止 >"_sj,
                                      "   < タイマ起動 >"_sj, summary(running, handle)}));
}

TEST(OpenStore, ARestartReadsTheInstallationBackWithItsPasswords) {
  TestSystem first;
  first.SetCgiDirectory();
  WriteFile(first.site.path() / "_Cubbet.ini",
            "[_Cubbet_]\r\nSysopPassword=" + PasswordInMemory("admin", kDefaultMaskKey) + "\r\n");
  ASSERT_TRUE(OpenStore(*first.system));
  // Read from the file, because the start-up replaces the password written above with another
  // form, a text of 40 characters.
  const std::string stored = ReadIniFile(first.site.path() / "_Cubbet.ini").ReadString("_Cubbet_", "SysopPassword", "");
  EXPECT_EQ(stored.size(), 40u);

  // A second process on the same directory finds the key of Cubbet.ini.
  auto restarted = testing::RestartedSystem(first);
  CubbetSystem& second = *restarted;
  ASSERT_TRUE(OpenStore(second));
  EXPECT_TRUE(second.store.scrambledPasswords);
  // The password was given as "admin" and comes back in the form of "ADMIN", so a comparison with
  // the lower-case form would fail after a restart.
  EXPECT_EQ(second.store.config.Get()->SysopPassword, PasswordInMemory("ADMIN", kDefaultMaskKey));
  EXPECT_EQ(second.store.config.Get()->DataDirectory, first.site.str() + "/Cubbet_Data");
  EXPECT_EQ(second.store.config.Get()->IniDirectory, first.site.str());
  EXPECT_TRUE(fs::is_directory(first.site.path() / "Cubbet_Data"));
  // The recorded data directory already ends in Cubbet_Data. Appending the name once more at each
  // start would nest a second folder inside the first.
  EXPECT_FALSE(fs::exists(first.site.path() / "Cubbet_Data" / "Cubbet_Data"));
}

// A Cubbet.ini with a _Cubbet_ section is itself a settings file. It takes the place of the
// _Cubbet.ini that is already there, so "replaced" is lost, and a new Cubbet.ini is written that
// holds only the key.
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

TEST(OpenStore, ARelocationFileMovesTheSettingsFileAndIsRetired) {
  Started s;
  const std::string elsewhere = (s.Site() / "ini-elsewhere").string();
  const std::string data = (s.Site() / "data-elsewhere").string();
  // Only the folder for the settings file is created beforehand; the one for the data is merely
  // named in the relocation file.
  fs::create_directory(elsewhere);
  WriteFile(s.Site() / "Cubbet_rmv.ini",
            "[NewFolders]\r\nIniFileFolder=" + elsewhere + "\r\nDataFolder=" + data + "\r\n");
  // The retired relocation file takes this name, so an older backup has to give way to it instead
  // of blocking the move.
  WriteFile(s.Site() / "Cubbet_rmv.bak", "an older one");
  ASSERT_TRUE(s.Open());

  EXPECT_EQ(s.Config().IniDirectory, elsewhere);
  EXPECT_EQ(s.Config().DataDirectory, data);
  EXPECT_TRUE(fs::is_regular_file(elsewhere + "/_Cubbet.ini"));
  EXPECT_FALSE(fs::exists(s.Site() / "_Cubbet.ini"));
  const std::string key = ReadIniFile(s.Site() / "Cubbet.ini").ReadString("Pre_CubbetPlaza", "Key", "");
  // The key must follow the settings file: the next start finds _Cubbet.ini through it and would
  // otherwise look in the site folder.
  EXPECT_EQ(MaskText(HexDecode(key), kDefaultMaskKey), elsewhere);
  EXPECT_FALSE(fs::exists(s.Site() / "Cubbet_rmv.ini"));
  EXPECT_EQ(ReadFile(s.Site() / "Cubbet_rmv.bak"),
            "[NewFolders]\r\nIniFileFolder=" + elsewhere + "\r\nDataFolder=" + data + "\r\n");
}

TEST(OpenStore, ARelocationFileWithoutIniFolderIsAppliedOnEveryStartAndKept) {
  Started s;
  const std::string data = (s.Site() / "data-elsewhere").string();
  // Only a file that names IniFileFolder is retired to .bak. This one names just the data folder,
  // so it stays and is applied again at the restart below.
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
  EXPECT_EQ(again->store.config.Get()->DataDirectory, data);
  EXPECT_TRUE(fs::exists(s.Site() / "Cubbet_rmv.ini"));
}

// With MaxCubbet=20 the numbers 0, -4, 21 and 101 are out of range, 5 has no name and x is not a
// number. The entry "7 " is kept and its key written back as 7. The three that remain need their
// sections with UsedFlag=1, or they would be taken out as well.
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
  // The highest number in use, not the count: 3, 7 and 12 make three cubbets, and the highest is
  // 12.
  EXPECT_EQ(s.Config().HighestCubbet, 12);
  const auto list = s.Settings().SectionValues("_List_");
  // Sorted by entry text without regard to case: "12=Twelve" < "3=Three" < "7=seven".
  const std::vector<IniFile::Entry> expected = {{"12", "Twelve"}, {"3", "Three"}, {"7", "seven"}};
  EXPECT_EQ(list, expected);
  for (const int number : {3, 7, 12}) EXPECT_NE(s.t.system->store.cubbets.Slot(number), nullptr) << number;
  for (const int number : {5, 21}) EXPECT_EQ(s.t.system->store.cubbets.Slot(number), nullptr) << number;
  EXPECT_EQ(s.t.system->store.cubbets.Slot(3)->record.Get()->Name, "Three");
}

// The section still names number 7 but is neither listed nor in use, so section and folder both
// go, and the content with them. A folder without any section is treated differently and moved
// into Orphans.
TEST(OpenStore, WhatIsLeftOfUnlistedCubbetsIsErased) {
  Started s;
  const std::string data = s.t.site.str() + "/data";
  fs::create_directories(data + "/_7_/inner");
  WriteFile(data + "/_7_/inner/1.txt", "old");
  WriteFile(s.Site() / "_Cubbet.ini", "[_Cubbet_]\r\nVersion=QZKW304\r\nDataDirectory=" + data +
                                          "\r\n"
                                          "[###_7_###]\r\nName=claimed but never set up\r\n");
  ASSERT_TRUE(s.Open());
  EXPECT_FALSE(s.Settings().SectionExists("###_7_###"));
  EXPECT_FALSE(fs::exists(data + "/_7_"));
  EXPECT_TRUE(Logged(s.t, "<Maintenance> Remove Cubbet Data # 7"));
  // Each folder has a line of its own, so a nested one is reported besides the folder that held
  // it.
  EXPECT_TRUE(Logged(s.t, "#ﾌｫﾙﾀﾞ削除成功   # "_sj + data + "/_7_/inner"));
  EXPECT_TRUE(Logged(s.t, "#ﾌｫﾙﾀﾞ削除成功   # "_sj + data + "/_7_"));
}

TEST(OpenStore, TemporaryCopiesOfTheIniFilesLeftByACrashAreRemoved) {
  Started s;
  const fs::path elsewhere = s.Site() / "ini-elsewhere";
  fs::create_directory(elsewhere);
  WriteFile(s.Site() / "Cubbet_rmv.ini", "[NewFolders]\r\nIniFileFolder=" + elsewhere.string() + "\r\n");
  // The pattern is a dot, the name of one of the two ini files, another dot and six letters or
  // digits. Both the site folder and the folder the settings move to are cleaned.
  const std::vector<fs::path> stale = {s.Site() / ".Cubbet.ini.a1B2c3", s.Site() / "._Cubbet.ini.Zz9Yy8",
                                       elsewhere / "._Cubbet.ini.000000"};
  // Near misses that must survive: the first ends in five characters instead of six, and the
  // second belongs to a name that is neither Cubbet.ini nor _Cubbet.ini.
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

// A Content.dat holding the header and the given contents.
std::string IndexWith(const std::vector<ContentRecord>& contents) {
  // The records follow the header directly, in the order given and with nothing between them, so
  // cutting the result with substr yields an index that was only partly written.
  const auto header = EncodeIndexHeader("2003/11/20");
  std::string bytes(header.begin(), header.end());
  for (const ContentRecord& content : contents) {
    const auto record = EncodeContentRecord(content);
    bytes.append(record.begin(), record.end());
  }
  return bytes;
}

// Describes a content kept as "<number>.txt". For an uploaded file the caller sets IsFile and
// FileName as well, and the file is then called, for example, "4_a.bin".
ContentRecord TextContent(std::int32_t number, std::int32_t size) {
  ContentRecord content;
  content.Number = number;
  content.Size = size;
  return content;
}

// A store whose data folder is site/data, written by this version.
struct StartedWithData : Started {
  // The text is appended directly after the DataDirectory line, so anything before its first
  // section header still belongs to _Cubbet_. The sweep test uses this to pass "Status=1".
  explicit StartedWithData(const std::string& cubbets) {
    fs::create_directory(Data());
    WriteFile(Site() / "_Cubbet.ini",
              "[_Cubbet_]\r\nVersion=QZKW304\r\nDataDirectory=" + Data().string() + "\r\n" + cubbets);
  }
  fs::path Data() const { return Site() / "data"; }
  fs::path Folder(int n) const { return Data() / ("_" + std::to_string(n) + "_"); }
  // Creates one level only: the data folder must exist, which the constructor sees to, and a
  // number can be given a folder just once in a test.
  void MakeFolder(int n, const std::vector<std::pair<std::string, std::string>>& files) const {
    fs::create_directory(Folder(n));
    for (const auto& [name, bytes] : files) WriteFile(Folder(n) / name, bytes);
  }
};

// A listed number whose section is not in use or absent leaves the list. If the section is in use,
// its name replaces the one in the list. A section that is in use but not listed is erased
// together with its folder.
TEST(OpenStore, TheSectionDecidesWhenTheListDisagreesWithIt) {
  using Entries = std::vector<IniFile::Entry>;
  const std::string notInUse = "[###_3_###]\r\nName=\r\nEMail=\r\nUsedFlag=0\r\n";
  const std::string inUse = "[###_3_###]\r\nName=Old\r\nEMail=a@example.test\r\nUsedFlag=1\r\n";
  // An index with one record of three bytes and the file that belongs to it, which counts as data
  // of a visitor.
  const std::vector<std::pair<std::string, std::string>> withContent = {{"Content.dat", IndexWith({TextContent(1, 3)})},
                                                                        {"1.txt", "abc"}};
  // An index with a header and no records: the number was claimed, but nothing was ever stored
  // under it, so there is nothing to set aside.
  const std::vector<std::pair<std::string, std::string>> claimedOnly = {{"Content.dat", IndexWith({})}};
  struct Case {
    const char* what;
    std::string cubbets;
    std::vector<std::pair<std::string, std::string>> folder;
    Entries listed;
    std::string dataAt;  // where the folder's data is kept, in the data folder; empty: nowhere
    bool unlisted;       // logged as taken out of the list
  };
  // The name is made of the folder's own name and the moment of the start-up, which the fixed
  // clock makes predictable.
  const std::string setAside = "Orphans/_3_-20031120-090533";
  const std::vector<Case> cases = {
      {"listed by a first set-up whose section was never written: its data is set aside",
       "[_List_]\r\n3=Box\r\n" + notInUse,
       withContent,
       {},
       setAside,
       true},
      {"the same with a folder that holds nothing", "[_List_]\r\n3=Box\r\n" + notInUse, claimedOnly, {}, "", true},
      {"listed without a section", "[_List_]\r\n3=Box\r\n", {}, {}, "", true},
      {"listed under a name its section never got",
       "[_List_]\r\n3=New\r\n" + inUse,
       withContent,
       {{"3", "Old"}},
       "_3_",
       false},
      {"in use but no longer listed, as every unlisted one goes", inUse, withContent, {}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartedWithData s(c.cubbets);
    if (!c.folder.empty()) s.MakeFolder(3, c.folder);
    ASSERT_TRUE(s.Open());
    const IniFile settings = s.Settings();
    EXPECT_EQ(c.listed, settings.SectionValues("_List_"));
    // The list in memory has to match the one in the file, since both were corrected in the same
    // start-up.
    EXPECT_EQ(c.listed, s.t.system->store.cubbetList.Entries());
    EXPECT_EQ(std::vector<std::string>{}, testing::ListDisagreements(settings));
    EXPECT_EQ(!c.listed.empty(), settings.SectionExists("###_3_###"));
    EXPECT_EQ(!c.listed.empty(), s.t.system->store.cubbets.Slot(3) != nullptr);
    if (!c.listed.empty()) {
      // The list said "New" in the one case that gets here with differing names; the section's
      // "Old" is what the record holds.
      EXPECT_EQ("Old", s.t.system->store.cubbets.Slot(3)->record.Get()->Name);
    }
    EXPECT_EQ(static_cast<int>(c.listed.size()), s.Config().NumOfCubbets);
    EXPECT_EQ(c.listed.empty() ? 0 : 3, s.Config().HighestCubbet);
    // The folder stays in its place only for the case that expects "_3_". Whether it was set
    // aside, deleted or never made, it must not be there in the others.
    EXPECT_EQ(c.dataAt == "_3_", fs::exists(s.Folder(3)));
    if (!c.dataAt.empty()) {
      EXPECT_EQ("abc", ReadFile(s.Data() / c.dataAt / "1.txt"));
    }
    // The last case expects no such line: its number was not in the list, so there was no entry to
    // take out.
    EXPECT_EQ(c.unlisted, Logged(s.t, "<Maintenance> Unlist Cubbet # 3"));
  }
}

TEST(OpenStore, FoldersThatHoldNothingOfAVisitorAreDeletedAndTheRestKeptInOrphans) {
  StartedWithData s("");
  s.MakeFolder(4, {{"Content.new", IndexWith({}).substr(0, 200)}});  // a claim cut short
  s.MakeFolder(5, {});
  // Unlike 4 and 5, this folder holds a recorded content and its file, so it is moved and not
  // deleted.
  s.MakeFolder(6, {{"Content.dat", IndexWith({TextContent(1, 3)})}, {"1.txt", "abc"}});
  const fs::path orphans = s.Data() / "Orphans";
  // Folders set aside by an earlier start-up are judged again. This one has an index without
  // records and goes; the next holds a content file, even without an index, and stays.
  fs::create_directories(orphans / "_4_-20031119-100000");
  WriteFile(orphans / "_4_-20031119-100000" / "Content.dat", IndexWith({}));
  fs::create_directories(orphans / "_6_-20031119-100000");
  WriteFile(orphans / "_6_-20031119-100000" / "1.txt", "abc");
  ASSERT_TRUE(s.Open());

  EXPECT_FALSE(fs::exists(s.Folder(4)));
  EXPECT_FALSE(fs::exists(s.Folder(5)));
  EXPECT_TRUE(Logged(s.t, "#ﾌｫﾙﾀﾞ削除成功   # "_sj + s.Folder(4).string()));
  EXPECT_FALSE(fs::exists(s.Folder(6)));
  // The folder set aside now carries the time of this start-up, so it lies beside the older one of
  // the same number.
  EXPECT_EQ("abc", ReadFile(orphans / "_6_-20031120-090533" / "1.txt"));
  EXPECT_FALSE(fs::exists(orphans / "_4_-20031119-100000"));
  EXPECT_EQ("abc", ReadFile(orphans / "_6_-20031119-100000" / "1.txt"));
}

// The index is the authority, not the section. Its records 2 and 7, with 10 and 20 bytes, give 2
// files, 30 bytes and 7 as the last number used. Left at FileNumber=1, the next content would get
// number 2, which is taken.
TEST(OpenStore, TheCountersOfAListedCubbetAreTakenFromItsIndex) {
  StartedWithData s(
      "[_List_]\r\n3=Box\r\n"
      "[###_3_###]\r\nName=Box\r\nEMail=a@example.test\r\nUsedFlag=1\r\n"
      "CurrentFiles=5\r\nFileNumber=1\r\nCurrentSize=999\r\n");
  s.MakeFolder(3, {{"Content.dat", IndexWith({TextContent(2, 10), TextContent(7, 20)})},
                   {"2.txt", std::string(10, 'x')},
                   {"7.txt", std::string(20, 'y')}});
  ASSERT_TRUE(s.Open());
  const IniFile settings = s.Settings();
  EXPECT_EQ(2, settings.ReadInteger("###_3_###", "CurrentFiles", -1));
  EXPECT_EQ(30, settings.ReadInteger("###_3_###", "CurrentSize", -1));
  EXPECT_EQ(7, settings.ReadInteger("###_3_###", "FileNumber", -1));
  // The record in memory needs the corrected counters too, as numbers for new contents are counted
  // up from it.
  const auto record = s.t.system->store.cubbets.Slot(3)->record.Get();
  EXPECT_EQ(2, record->CurrentFiles);
  EXPECT_EQ(30, record->CurrentSize);
  EXPECT_EQ(7, record->FileNumber);
}

// A rotation killed before it renamed its new index leaves the temporary beside Content.dat.
TEST(OpenStore, TheTemporaryIndexOfAListedCubbetIsRemoved) {
  StartedWithData s(
      "[_List_]\r\n3=Box\r\n"
      "[###_3_###]\r\nName=Box\r\nEMail=a@example.test\r\nUsedFlag=1\r\n");
  const std::string index = IndexWith({TextContent(2, 3), TextContent(3, 4)});
  // The temporary lists only content 3, as a rotation that drops content 2 would write it. It was
  // never renamed, so Content.dat still decides and both content files stay.
  s.MakeFolder(
      3,
      {{"Content.dat", index}, {"Content.new", IndexWith({TextContent(3, 4)})}, {"2.txt", "abc"}, {"3.txt", "abcd"}});
  ASSERT_TRUE(s.Open());
  EXPECT_FALSE(fs::exists(s.Folder(3) / "Content.new"));
  EXPECT_EQ(index, ReadFile(s.Folder(3) / "Content.dat"));
  EXPECT_EQ("abc", ReadFile(s.Folder(3) / "2.txt"));
  EXPECT_EQ("abcd", ReadFile(s.Folder(3) / "3.txt"));
  EXPECT_TRUE(Logged(s.t, "<Maintenance> Remove " + (s.Folder(3) / "Content.new").string()));
}

// A store killed before it appended the record of its content file, and a rotation or a removal killed
// after the index left a content and before that content's file was deleted, leave content files
// that no record names.
TEST(OpenStore, TheContentFilesThatNoRecordOfAListedCubbetNamesAreDeleted) {
  StartedWithData s(
      "[_List_]\r\n3=Box\r\n"
      "[###_3_###]\r\nName=Box\r\nEMail=a@example.test\r\nUsedFlag=1\r\n");
  ContentRecord file = TextContent(4, 3);
  file.IsFile = true;
  file.FileName = "a.bin";
  const std::string index = IndexWith({TextContent(2, 3), file});
  // One name for each interruption: 1.txt lies below the lowest recorded number, 3_b.bin between
  // two of them and 5.txt above the highest.
  const std::vector<std::string> unnamed = {"1.txt", "3_b.bin", "5.txt"};
  s.MakeFolder(3, {{"Content.dat", index},
                   {"2.txt", "abc"},
                   {"4_a.bin", "bin"},
                   {"notes", "kept"},
                   {unnamed[0], "rotated"},
                   {unnamed[1], "removed"},
                   {unnamed[2], "stored"}});
  ASSERT_TRUE(s.Open());
  for (const std::string& name : unnamed) {
    EXPECT_FALSE(fs::exists(s.Folder(3) / name)) << name;
    EXPECT_TRUE(Logged(s.t, "<Maintenance> Remove " + (s.Folder(3) / name).string())) << name;
  }
  EXPECT_EQ(index, ReadFile(s.Folder(3) / "Content.dat"));
  EXPECT_EQ("abc", ReadFile(s.Folder(3) / "2.txt"));
  EXPECT_EQ("bin", ReadFile(s.Folder(3) / "4_a.bin"));
  EXPECT_EQ("kept", ReadFile(s.Folder(3) / "notes"));
  // Of the folder's files only the two recorded contents are counted.
  EXPECT_EQ(2, s.Settings().ReadInteger("###_3_###", "CurrentFiles", -1));
}

// A release renames the cubbet's folder before it deletes it; a crash in the deletion leaves the
// rest of it under that name.
TEST(OpenStore, WhatReleasesLeftToDeleteIsDeleted) {
  StartedWithData s(
      "[_List_]\r\n3=Box\r\n"
      "[###_3_###]\r\nName=Box\r\nEMail=a@example.test\r\nUsedFlag=1\r\n");
  s.MakeFolder(3, {{"Content.dat", IndexWith({TextContent(1, 3)})}, {"1.txt", "new"}});
  // Both forms of the name are covered, with and without a number at the end.
  const std::vector<fs::path> released = {s.Data() / "_3_.released", s.Data() / "_3_.released-2"};
  fs::create_directory(released[0]);
  WriteFile(released[0] / "2.txt", "old");
  fs::create_directory(released[1]);
  // Even an index with a record does not save this folder. The name alone says that its release
  // was decided, so it is deleted and not moved into Orphans.
  WriteFile(released[1] / "Content.dat", IndexWith({TextContent(1, 3)}));
  ASSERT_TRUE(s.Open());
  for (const fs::path& folder : released) {
    EXPECT_FALSE(fs::exists(folder)) << folder;
    EXPECT_TRUE(Logged(s.t, "<Maintenance> Remove " + folder.string())) << folder;
    EXPECT_TRUE(Logged(s.t, "#ﾌｫﾙﾀﾞ削除成功   # "_sj + folder.string())) << folder;
  }
  // The new use of the number keeps its folder.
  EXPECT_EQ("new", ReadFile(s.Folder(3) / "1.txt"));
}

// A release that a crash cut short between erasing the section and renaming the folder leaves a
// whole folder under a number that no section names; so do a _Cubbet.ini restored from a backup and a
// folder put back by hand. The start-up keeps it whole, out of the number's way.
TEST(OpenStore, AFolderOfAVisitorsThatNoSectionNamesIsMovedWholeIntoOrphans) {
  StartedWithData s("");
  // Content.new is among the files on purpose: in the folder of a listed cubbet it would be
  // removed, but a folder set aside is moved with everything in it.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"Content.dat", IndexWith({TextContent(1, 3), TextContent(2, 4)})},
      {"1.txt", "abc"},
      {"2.txt", "abcd"},
      {"Content.new", "part"}};
  s.MakeFolder(7, files);
  // Set aside at the same moment before.
  const fs::path earlier = s.Data() / "Orphans" / "_7_-20031120-090533";
  fs::create_directories(earlier);
  WriteFile(earlier / "1.txt", "older");
  ASSERT_TRUE(s.Open());

  const fs::path moved = s.Data() / "Orphans" / "_7_-20031120-090533-2";
  EXPECT_FALSE(fs::exists(s.Folder(7)));
  for (const auto& [name, bytes] : files) EXPECT_EQ(bytes, ReadFile(moved / name)) << name;
  // The braces stand for a default-constructed directory iterator, which is the end. The equal
  // count shows that nothing was added to the folder on its way.
  EXPECT_EQ(files.size(), static_cast<std::size_t>(std::distance(fs::directory_iterator(moved), {})));
  EXPECT_TRUE(Logged(s.t, "<Maintenance> Set Aside Cubbet Data # 7 -> " + moved.string()));
  EXPECT_EQ("older", ReadFile(earlier / "1.txt"));
}

TEST(OpenStore, AFolderThatCannotBeSetAsideStaysWhereItIsAndTheStoreOpens) {
  StartedWithData s("");
  s.MakeFolder(7, {{"1.txt", "abc"}});
  // A regular file with the name of the Orphans folder makes the move impossible. That is logged,
  // and the start-up goes on.
  WriteFile(s.Data() / "Orphans", "a file in the way");
  ASSERT_TRUE(s.Open());
  EXPECT_EQ("abc", ReadFile(s.Folder(7) / "1.txt"));
  // Only the beginning is compared, up to the target of the move; what the line says after that is
  // left open.
  const std::string failure = "<Maintenance> cannot move " + s.Folder(7).string() + " into ";
  const auto texts = LogTexts(s.t);
  EXPECT_TRUE(std::ranges::any_of(texts, [&](const std::string& text) { return text.starts_with(failure); }));
}

// The release stopped as a crash would stop it, then the next start-up over the files it left.
TEST(OpenStore, AfterAReleaseCutShortNothingOfTheCubbetIsLeftUnderItsNumber) {
  struct Case {
    ReleaseStep step;
    bool setAside;  // kept whole in Orphans/; otherwise its deletion is finished
  };
  // After RecordErased the folder still has its number but no section, so it is set aside. After
  // FolderTakenAside it already has its name for deletion, and the start-up completes that.
  for (const Case& c : {Case{ReleaseStep::RecordErased, true}, Case{ReleaseStep::FolderTakenAside, false}}) {
    SCOPED_TRACE(static_cast<int>(c.step));
    Started s;
    ASSERT_TRUE(s.Open());
    CubbetSystem& system = *s.t.system;
    const std::shared_ptr<CubbetSlot> slot = testing::ClaimListedCubbet(system.store, 7, "Seven");
    {
      // The block ends before the release below, so the cubbet's lock is no longer held when
      // ReleaseCubbet runs.
      std::lock_guard guard(slot->CubbetLock());
      // The number comes from counting FileNumber up in the record. This is the first content of a
      // new cubbet, so it gets 1 and its file is 1.txt.
      StoreContent(system.store, 7, TextContent(slot->record.Update([](CubbetRecord& r) { return ++r.FileNumber; }), 3),
                   "abc");
    }
    const fs::path folder = CubbetFolderPath(system.store, 7);
    // Read before the release, to be compared later with the index that was set aside.
    const std::string index = ReadFile(folder / "Content.dat");
    const auto crash = [&](ReleaseStep step) {
      // Called with each step reached; throwing at the chosen one leaves the files as they are at
      // that moment, with none of the later steps done.
      if (step == c.step) throw std::runtime_error("crash");
    };
    EXPECT_THROW(ReleaseCubbet(system.store, 7, {}, crash), std::runtime_error);

    auto restarted = testing::RestartedSystem(s.t);
    ASSERT_TRUE(OpenStore(*restarted));
    EXPECT_EQ(nullptr, restarted->store.cubbets.Slot(7));
    const IniFile settings = ReadIniFile(restarted->store.config.Get()->DataIniFile);
    EXPECT_FALSE(settings.SectionExists("###_7_###"));
    EXPECT_EQ(std::vector<IniFile::Entry>{}, settings.SectionValues("_List_"));
    EXPECT_FALSE(fs::exists(folder));
    // After the second kind of crash the rest of the folder lies under this name, so it must be
    // gone just as the numbered folder is.
    EXPECT_FALSE(fs::exists(folder.string() + ".released"));
    const fs::path orphan = folder.parent_path() / "Orphans" / "_7_-20031120-090533";
    EXPECT_EQ(c.setAside, fs::exists(orphan));
    if (c.setAside) {
      EXPECT_EQ(index, ReadFile(orphan / "Content.dat"));
      EXPECT_EQ("abc", ReadFile(orphan / "1.txt"));
    }
  }
}

// The timer runs from early in the start-up, and the start-up installs the listed cubbets' slots
// before it reads their records. The test's clock lets the timer tick when the start-up logs that
// it takes cubbet 1 out of the list: cubbet 2's slot is there, its record not yet read.
TEST(OpenStore, ASweepThatFallsDueWhileTheCubbetsAreLoadedReleasesNone) {
  StartedWithData s(
      "Status=1\r\n[_List_]\r\n1=One\r\n2=Two\r\n"
      "[###_1_###]\r\nName=One\r\nEMail=\r\nUsedFlag=0\r\n"
      "[###_2_###]\r\nName=Two\r\nEMail=b@example.test\r\nUsedFlag=1\r\nLastDay=2003/11/20 9:00:00\r\n");
  s.MakeFolder(2, {{"Content.dat", IndexWith({TextContent(1, 3)})}, {"1.txt", "abc"}});
  // Shared with the system's clock, which the timer thread calls too, up to the system's end.
  struct Moment {
    // Set when the object is made, which happens on the test's own thread, the one that later
    // calls Open.
    const std::thread::id startUp = std::this_thread::get_id();
    CubbetSystem* system = nullptr;  // read and written on the start-up thread only
    bool ticked = false;
  };
  const auto moment = std::make_shared<Moment>();
  const auto clock = [moment, now = s.t.now, timerClock = s.t.timerClock] {
    // The thread is compared first, so the timer thread never gets to the other fields, which are
    // not synchronized. The pointer is null until the system is built, which lets its constructor
    // use the clock without any effect here.
    if (std::this_thread::get_id() == moment->startUp && moment->system && !moment->ticked &&
        !moment->system->store.cubbets.Slot(1) && moment->system->store.cubbets.Slot(2)) {
      // Set before the time moves on, so that further calls of this clock cannot cause a second
      // tick.
      moment->ticked = true;
      // As long as the interval a new installation records, 60000 ms; the settings of this test
      // name no other.
      timerClock->Advance(std::chrono::milliseconds(60'000));
      // Holds the start-up until the timer thread sleeps again, so that the tick does its work
      // now, while the record of cubbet 2 is still unread.
      timerClock->AwaitSleepers();
    }
    return now->load();
  };
  // Takes the place of the system that Started built, because the clock is handed over at
  // construction. The CGI directory was set on the old system and has to be set again.
  s.t.system = std::make_unique<CubbetSystem>(Deployment{}, clock, testing::FakeResolver(), testing::FakeServerHost(),
                                              std::chrono::steady_clock::now, s.t.timerClock);
  CubbetSystem* const system = moment->system = s.t.system.get();
  s.t.SetCgiDirectory();
  ASSERT_TRUE(s.Open());
  // If the tick never came, the checks below would hold without having tested anything.
  ASSERT_TRUE(moment->ticked);

  ASSERT_NE(system->store.cubbets.Slot(2), nullptr);
  EXPECT_EQ("Two", system->store.cubbets.Slot(2)->record.Get()->Name);
  EXPECT_EQ((std::vector<IniFile::Entry>{{"2", "Two"}}), s.Settings().SectionValues("_List_"));
  EXPECT_TRUE(s.Settings().SectionExists("###_2_###"));
  EXPECT_EQ("abc", ReadFile(s.Folder(2) / "1.txt"));
  EXPECT_FALSE(Logged(s.t, "使用解除  : ID# 2"_sj));
}

TEST(OpenStore, AccessLevelsAboveTwoAreClamped) {
  Started s;
  WriteFile(s.Site() / "_Cubbet.ini", "[_Cubbet_]\r\nHtmlTag=5\r\nUserSecurity=7\r\nConfigSecurity=3\r\n");
  ASSERT_TRUE(s.Open());
  // The limits differ: HtmlTag comes down from 5 to 1, while the two security levels end at 2.
  EXPECT_EQ(s.Config().HtmlTag, 1);
  EXPECT_EQ(s.Config().UserSecurity, 2);
  EXPECT_EQ(s.Config().ConfigSecurity, 2);
  // The corrected values are written back, so the file no longer holds the 5 and the 7.
  EXPECT_EQ(s.Settings().ReadString("_Cubbet_", "HtmlTag", ""), "1");
  EXPECT_EQ(s.Settings().ReadString("_Cubbet_", "UserSecurity", ""), "2");
}

// The settings name no version and no data directory, and the folder lies directly in the site.
// Cubbet 9 is listed without a folder, which does not stop the move.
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

TEST(OpenStore, AMigrationThatCannotCreateTheDataFolderFails) {
  Started s;
  WriteFile(s.Site() / "Cubbet_Data", "a file where the folder belongs");
  EXPECT_FALSE(s.Open());
  // The directory in memory still is the site, so a failed migration does not leave the
  // configuration pointing at a folder that was never made.
  EXPECT_EQ(s.Config().DataDirectory, s.t.site.str());
}

TEST(OpenStore, ARetriedStartUpLoadsTheTablesAnew) {
  Started s;
  WriteFile(s.Site() / "_Cubbet.ini",
            "[_Cubbet_]\r\nVersion=QZKW304\r\n[_List_]\r\n4=Four\r\n[###_4_###]\r\nName=Four\r\nUsedFlag=1\r\n");
  ASSERT_TRUE(s.Open());
  // The file is edited while the system is open. Number 6 is first seen by the second Open, which
  // must also drop the slot of number 4 that the first one created.
  UpdateIniFile(s.Config().DataIniFile, [](IniFile& ini) {
    ini.EraseSection("_List_");
    ini.WriteString("_List_", "6", "Six");
    ini.WriteString("###_6_###", "Name", "Six");
    ini.WriteString("###_6_###", "UsedFlag", "1");
  });
  ASSERT_TRUE(s.Open());
  EXPECT_EQ(s.t.system->store.cubbets.Slot(4), nullptr);
  ASSERT_NE(s.t.system->store.cubbets.Slot(6), nullptr);
  EXPECT_EQ(s.Config().NumOfCubbets, 1);
  EXPECT_EQ(s.Config().HighestCubbet, 6);
}

// The files of a site folder written at oldSite, as a copy, a restore or the Windows server leaves
// them: Cubbet.ini's key names keyDirectory (no Cubbet.ini when it is empty), and the settings file
// in settingsFolder of the site records oldSite and dataDirectory.
void WriteSiteWrittenAt(const fs::path& site, const std::string& keyDirectory, const fs::path& settingsFolder,
                        const std::string& oldSite, const std::string& dataDirectory) {
  if (!keyDirectory.empty()) {
    WriteFile(site / "Cubbet.ini",
              "[Pre_CubbetPlaza]\r\nKey=" + HexEncode(MaskText(keyDirectory, kDefaultMaskKey)) + "\r\n");
  }
  // Does nothing when the settings folder is the site itself, which already exists.
  fs::create_directories(settingsFolder);
  WriteFile(settingsFolder / "_Cubbet.ini", "[_Cubbet_]\r\nVersion=QZKW304\r\nCGIdir=" + oldSite +
                                                "\r\nDataDirectory=" + dataDirectory + "\r\nStatus=1\r\n");
}

// Error lines, which begin with "***", are kept along with the relocations and in their order in
// the log, so a test can check which came last.
std::vector<std::string> RelocationLines(const TestSystem& t) {
  std::vector<std::string> lines;
  for (const std::string& text : LogTexts(t)) {
    if (text.starts_with("<Maintenance> Relocate") || text.starts_with("***")) lines.push_back(text);
  }
  return lines;
}

// A recorded path below the old site keeps its lower part: "/gone/site/ini" without "/gone/site"
// leaves "ini", which is taken below the new site. For the Windows paths this works without regard
// to letter case, and "cubbet_data" is found as the existing folder Cubbet_Data.
TEST(OpenStore, TheFoldersOfAMovedSiteFolderAreTakenAtTheirPlaceInItsNewOne) {
  const struct {
    std::string oldSite, keyDirectory, dataDirectory;
    std::string iniBelow, dataBelow;  // where they lie in the site folder now
  } cases[] = {
      {"/gone/site", "/gone/site", "/gone/site/Cubbet_Data", "", "Cubbet_Data"},
      {"/gone/site", "/gone/site/ini", "/gone/site/store/data", "ini", "store/data"},
      // The Windows server's paths, in any letter case; 表 ends in the byte of a backslash.
      {"C:\\Inetpub\\wwwroot\\cubbet", "c:\\INETPUB\\wwwroot\\Cubbet\\表示"_sj,
       "C:\\inetpub\\WWWROOT\\CUBBET\\cubbet_data", "表示"_sj, "Cubbet_Data"},
  };
  for (const auto& c : cases) {
    Started s;
    const std::string site = s.t.site.str();
    // An empty part must not leave a slash at the end, as the directories are compared as text.
    const std::string ini = c.iniBelow.empty() ? site : site + "/" + c.iniBelow;
    const std::string data = site + "/" + c.dataBelow;
    fs::create_directories(data);
    WriteSiteWrittenAt(s.Site(), c.keyDirectory, ini, c.oldSite, c.dataDirectory);
    ASSERT_TRUE(s.Open()) << c.keyDirectory;

    EXPECT_EQ(s.Config().IniDirectory, ini);
    EXPECT_EQ(s.Config().DataDirectory, data);
    // The log shows each old path just as it was recorded, in its own letter case and with
    // backslashes, beside the path now used.
    EXPECT_EQ(RelocationLines(s.t), (std::vector<std::string>{
                                        "<Maintenance> Relocate INI Directory = " + c.keyDirectory + " -> " + ini,
                                        "<Maintenance> Relocate Data Directory = " + c.dataDirectory + " -> " + data,
                                    }));
    const std::string key = ReadIniFile(s.Site() / "Cubbet.ini").ReadString("Pre_CubbetPlaza", "Key", "");
    EXPECT_EQ(MaskText(HexDecode(key), kDefaultMaskKey), ini);
    EXPECT_EQ(s.Settings().ReadString("_Cubbet_", "CGIdir", ""), site);
    EXPECT_EQ(s.Settings().ReadString("_Cubbet_", "DataDirectory", ""), data);
    // WriteSiteWrittenAt puts Status=1 into the file, so this shows that the copied settings were
    // read and not replaced by new ones.
    EXPECT_TRUE(s.Config().Status);

    // Recorded at its new place, the site starts there without moving anything again.
    auto again = testing::RestartedSystem(s.t);
    ASSERT_TRUE(OpenStore(*again));
    EXPECT_EQ(again->store.config.Get()->DataDirectory, data);
    // Still the two lines of the first start: with CGIdir now naming this site, the second finds
    // nothing to relocate.
    EXPECT_EQ(RelocationLines(s.t).size(), 2u);
  }
}

TEST(OpenStore, WithoutCubbetIniTheDataFolderOfTheOldPlaceIsTakenAtTheNewOne) {
  Started s;
  const std::string data = s.t.site.str() + "/Cubbet_Data";
  // The folder must be there at the new place: a relocated path is accepted only if it exists.
  fs::create_directory(data);
  WriteSiteWrittenAt(s.Site(), "", s.Site(), "/gone/site", "/gone/site/Cubbet_Data");
  ASSERT_TRUE(s.Open());
  EXPECT_EQ(s.Config().DataDirectory, data);
  EXPECT_EQ(RelocationLines(s.t),
            std::vector<std::string>{"<Maintenance> Relocate Data Directory = /gone/site/Cubbet_Data -> " + data});
}

TEST(OpenStore, AFolderRecordedOutsideTheOldSiteFolderStays) {
  Started s;
  testing::TempDirectory outside;
  // The data directory exists and does not lie below the old site, so it is used as recorded. Only
  // the settings folder gets a relocation line.
  WriteSiteWrittenAt(s.Site(), "/gone/site", s.Site(), "/gone/site", outside.str());
  ASSERT_TRUE(s.Open());
  EXPECT_EQ(s.Config().IniDirectory, s.t.site.str());
  EXPECT_EQ(s.Config().DataDirectory, outside.str());
  EXPECT_EQ(RelocationLines(s.t),
            std::vector<std::string>{"<Maintenance> Relocate INI Directory = /gone/site -> " + s.t.site.str()});
}

// None of the recorded folders that fail here lies below the old site, so there is no new place to
// look for them. In the last case the data folder is not there either, yet only the settings
// folder is reported, since the start-up ends with its first error.
TEST(OpenStore, ARecordedFolderThatDoesNotExistIsOneErrorLineAndTheStoreStaysClosed) {
  const struct {
    std::string keyDirectory, dataDirectory, error;
  } cases[] = {
      {"/gone/site", "D:\\CubbetData", "*** Missing Data Directory = D:\\CubbetData"},
      {"/gone/site", "/gone/data", "*** Missing Data Directory = /gone/data"},
      {"/gone/ini", "/gone/site/Cubbet_Data", "*** Missing INI Directory = /gone/ini"},
  };
  for (const auto& c : cases) {
    Started s;
    WriteSiteWrittenAt(s.Site(), c.keyDirectory, s.Site(), "/gone/site", c.dataDirectory);
    const std::string cgiIni = ReadFile(s.Site() / "Cubbet.ini");
    const std::string settings = ReadFile(s.Site() / "_Cubbet.ini");
    EXPECT_FALSE(s.Open());
    const std::vector<std::string> lines = RelocationLines(s.t);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("***"); }), 1);
    EXPECT_EQ(lines.back(), c.error);
    // The failed start leaves both files byte for byte as they were, so the next attempt judges
    // the same recorded paths.
    EXPECT_EQ(ReadFile(s.Site() / "Cubbet.ini"), cgiIni);
    EXPECT_EQ(ReadFile(s.Site() / "_Cubbet.ini"), settings);
  }
}

}  // namespace
}  // namespace cubbet
