#include "startup/load_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/codecs.h"
#include "platform/cp932.h"
#include "startup/open_store.h"
#include "store/content_record.h"
#include "support/test_system.h"

namespace cubbet {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TestSystem;
using testing::WriteFile;

std::string IndexWith(const std::vector<std::int32_t>& sizes) {
  const auto header = EncodeIndexHeader("2003/11/19");
  std::string bytes(header.begin(), header.end());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    ContentRecord content;
    content.Number = static_cast<std::int32_t>(i + 1);
    content.Size = sizes[i];
    const auto record = EncodeContentRecord(content);
    bytes.append(record.begin(), record.end());
  }
  return bytes;
}

// Every folder (as "name/") and file of the site but the system logs, by path within it, with its bytes.
std::map<std::string, std::string> SiteFiles(const fs::path& site) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(site)) {
    const std::string name = fs::relative(entry.path(), site).string();
    if (entry.is_directory()) {
      files[name + "/"] = "";
    } else if (!name.starts_with("Cubb_")) {
      files[name] = ReadFile(entry.path());
    }
  }
  return files;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A site that a crash left to mend: cubbet 2 with counters behind its index, cubbet 3 with a
// temporary index and a content file that no record names, cubbet 5 listed while its section says
// it is not in use, a stale section of cubbet 7, a folder of a visitor's under 9 that no section
// names, a folder that a release left and an orphan that holds nothing of a visitor's.
struct CrashedSite {
  CrashedSite() {
    t.SetCgiDirectory();
    WriteFile(Site() / "Cubbet.ini",
              "[Pre_CubbetPlaza]\r\nKey=" + HexEncode(MaskText(t.site.str(), kDefaultMaskKey)) + "\r\n");
    WriteFile(Site() / "_Cubbet.ini", ReplaceAll(kIni, "{site}", t.site.str()));
    fs::create_directories(Data() / "_2_");
    WriteFile(Data() / "_2_" / "Content.dat", IndexWith({3, 4}));
    WriteFile(Data() / "_2_" / "1.txt", "abc");
    WriteFile(Data() / "_2_" / "2.txt", "abcd");
    fs::create_directories(Data() / "_3_");
    WriteFile(Data() / "_3_" / "Content.dat", IndexWith({5}));
    WriteFile(Data() / "_3_" / "Content.new", IndexWith({}));
    WriteFile(Data() / "_3_" / "1.txt", "abcde");
    WriteFile(Data() / "_3_" / "2.txt", "unnamed");
    fs::create_directories(Data() / "_5_");
    WriteFile(Data() / "_5_" / "Content.dat", IndexWith({2}));
    WriteFile(Data() / "_5_" / "1.txt", "ab");
    fs::create_directories(Data() / "_7_");
    WriteFile(Data() / "_7_" / "Content.dat", IndexWith({1}));
    WriteFile(Data() / "_7_" / "1.txt", "a");
    fs::create_directories(Data() / "_9_");
    WriteFile(Data() / "_9_" / "Content.dat", IndexWith({6}));
    WriteFile(Data() / "_9_" / "1.txt", "abcdef");
    fs::create_directories(Data() / "_4_.released");
    WriteFile(Data() / "_4_.released" / "1.txt", "old");
    fs::create_directories(Data() / "Orphans" / "_6_-20031119-100000");
    WriteFile(Data() / "Orphans" / "_6_-20031119-100000" / "Content.dat", IndexWith({}));
  }

  fs::path Site() const { return t.site.path(); }
  fs::path Data() const { return Site() / "data"; }

  static constexpr const char* kIni =
      "[_Cubbet_]\r\nVersion=QZKW304\r\nCGIdir={site}\r\nDataDirectory={site}/data\r\nMaxCubbet=10\r\n"
      "SysopPassword=A1B2C3D4E5F60718293A4B5C6D7E8F9011223344\r\n\r\n"
      "[_List_]\r\n2=Two\r\n3=Three\r\n5=Five\r\n\r\n"
      "[###_2_###]\r\nName=Two\r\nOwnerPW=A1B2C3D4E5F60718293A4B5C6D7E8F9011223344\r\nUsedFlag=1\r\n"
      "StartDay=2003/11/01 10:00:00\r\nLastDay=2003/11/19 10:00:00\r\nCurrentFiles=1\r\nFileNumber=1\r\n"
      "CurrentSize=3\r\n\r\n"
      "[###_3_###]\r\nName=Three\r\nUsedFlag=1\r\nStartDay=2003/11/01 10:00:00\r\nLastDay=2003/11/19 10:00:00\r\n"
      "CurrentFiles=1\r\nFileNumber=1\r\nCurrentSize=5\r\n\r\n"
      "[###_5_###]\r\nName=Five\r\nUsedFlag=0\r\n\r\n"
      "[###_7_###]\r\nName=Seven\r\nUsedFlag=1\r\n";

  TestSystem t;
};

// What a start-up leaves of CrashedSite, {site} standing for its folder: the counters of 2 from its
// index, the passwords in the stored form that they had, the settings and the page parameters with
// their defaults, 5 and 7 unlisted and their sections gone, 7's folder deleted, 5's and 9's set aside.
constexpr const char* kMendedIni =
    "[_Cubbet_]\r\nVersion=QZKW304\r\nCGIdir={site}\r\nHostName=cubbethost.example.test\r\n"
    "AliasName=\r\nDataDirectory={site}/data\r\nMaxCubbet=10\r\nMaxDays=10\r\n"
    "MaxFiles=50\r\nMaxSize=5\r\nMaxSession=50\r\nCubbetName=\r\n"
    "Status=0\r\nSysopPassword=A1B2C3D4E5F60718293A4B5C6D7E8F9011223344\r\nSysopEMail=\r\nUserSecurity=2\r\n"
    "ConfigSecurity=2\r\nHtmlTag=1\r\nTimeOut=1200000\r\nTimerInterval=60000\r\n"
    "SleepInterval=1\r\n\r\n[###_2_###]\r\nName=Two\r\n"
    "OwnerPW=A1B2C3D4E5F60718293A4B5C6D7E8F9011223344\r\nPublicPW=\r\nEMail=\r\nUsedFlag=1\r\n"
    "PublicFlag=0\r\nPublicWrite=0\r\nObjectTag=0\r\nStartDay=2003/11/01 10:00:00\r\n"
    "LastDay=2003/11/19 10:00:00\r\nMaxdays=10\r\nCurrentFiles=2\r\nMaxFiles=50\r\n"
    "FileNumber=2\r\nCurrentSize=7\r\nMaxSize=5\r\n\r\n"
    "[###_3_###]\r\nName=Three\r\nOwnerPW=\r\nPublicPW=\r\n"
    "EMail=\r\nUsedFlag=1\r\nPublicFlag=0\r\nPublicWrite=0\r\n"
    "ObjectTag=0\r\nStartDay=2003/11/01 10:00:00\r\nLastDay=2003/11/19 10:00:00\r\nMaxdays=10\r\n"
    "CurrentFiles=1\r\nMaxFiles=50\r\nFileNumber=1\r\nCurrentSize=5\r\n"
    "MaxSize=5\r\n\r\n[_HTML_]\r\nBodyBackground=http://\r\n"
    "BodyBgcolor=#FFFFFF\r\nBodyTextcolor=#000000\r\nFreeBorder=2\r\nFreeBordercolor=#000000\r\n"
    "FreeBackground=http://\r\nFreeBgcolor=#FFC0CB\r\nFreeTextsize=3\r\nFreeTextcolor=#000000\r\n"
    "UsedBorder=2\r\nUsedBordercolor=#000000\r\nUsedBackground=http://\r\nUsedBgcolor=#FFFF00\r\n"
    "UsedTextsize=3\r\nUsedTextcolor=#000000\r\nPlazaBorder=10\r\nPlazaBordercolor=#008080\r\n"
    "PlazaBackground=http://\r\nPlazaBgcolor=#FFE4E1\r\nPlazaTextsize=5\r\nPlazaTextcolor=#000080\r\n"
    "TitleTextsize=4\r\nTitleTextcolor=#FF0000\r\nTableBorder=1\r\nTableBordercolor=#000000\r\n"
    "TableBackground=http://\r\nTableBgcolor=#FFFFFF\r\nContentsBorder=0\r\nContentsBordercolor=#000000\r\n"
    "ContentsBackground=http://\r\nContentsBgcolor=#FFFFFF\r\n\r\n[_List_]\r\n"
    "2=Two\r\n3=Three\r\n";

std::map<std::string, std::string> MendedSite(const CrashedSite& s) {
  return {
      {"Cubbet.ini", ReadFile(s.Site() / "Cubbet.ini")},
      {"_Cubbet.ini", ReplaceAll(kMendedIni, "{site}", s.t.site.str())},
      {"data/", ""},
      {"data/Orphans/", ""},
      {"data/Orphans/_5_-20031120-090533/", ""},
      {"data/Orphans/_5_-20031120-090533/1.txt", "ab"},
      {"data/Orphans/_5_-20031120-090533/Content.dat", IndexWith({2})},
      {"data/Orphans/_9_-20031120-090533/", ""},
      {"data/Orphans/_9_-20031120-090533/1.txt", "abcdef"},
      {"data/Orphans/_9_-20031120-090533/Content.dat", IndexWith({6})},
      {"data/_2_/", ""},
      {"data/_2_/1.txt", "abc"},
      {"data/_2_/2.txt", "abcd"},
      {"data/_2_/Content.dat", IndexWith({3, 4})},
      {"data/_3_/", ""},
      {"data/_3_/1.txt", "abcde"},
      {"data/_3_/Content.dat", IndexWith({5})},
  };
}

ino_t FileNode(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(0, ::stat(path.c_str(), &status)) << path;
  return status.st_ino;
}

TEST(LoadStore, ASiteLeftByACrashIsMendedIntoExactlyTheseFiles) {
  CrashedSite s;
  ASSERT_TRUE(OpenStore(*s.t.system));
  EXPECT_EQ(MendedSite(s), SiteFiles(s.Site()));
}

// A file rewritten takes the place of the old one, a new node: the nodes show that nothing was written.
TEST(LoadStore, AStartOverAMendedSiteWritesNoFile) {
  CrashedSite s;
  ASSERT_TRUE(OpenStore(*s.t.system));
  const ino_t settings = FileNode(s.Site() / "_Cubbet.ini");
  const ino_t key = FileNode(s.Site() / "Cubbet.ini");

  auto restarted = testing::RestartedSystem(s.t);
  ASSERT_TRUE(OpenStore(*restarted));
  EXPECT_EQ(settings, FileNode(s.Site() / "_Cubbet.ini"));
  EXPECT_EQ(key, FileNode(s.Site() / "Cubbet.ini"));
  EXPECT_EQ(MendedSite(s), SiteFiles(s.Site()));
}

// The folders are mended before _Cubbet.ini is written: a crash in between leaves the old file beside
// mended folders, and the next start-up leaves the same site as one start-up without a crash.
TEST(LoadStore, ACrashBeforeTheRewriteIsMendedTheSameWay) {
  CrashedSite s;
  const std::string before = ReadFile(s.Site() / "_Cubbet.ini");
  ASSERT_TRUE(OpenStore(*s.t.system));
  WriteFile(s.Site() / "_Cubbet.ini", before);

  auto restarted = testing::RestartedSystem(s.t);
  ASSERT_TRUE(OpenStore(*restarted));
  EXPECT_EQ(MendedSite(s), SiteFiles(s.Site()));
}

}  // namespace
}  // namespace cubbet
