/*
 * Checks how a recorded folder path is split into names, compared with another and placed on this
 * server's disk. ParseRecordedPath yields the names and a flag for a Windows path. NamesBelow
 * takes two such results and follows the rules of the server that wrote them, and PlaceBelow joins
 * names to a root after looking at the entries there. The first two tests work on strings alone,
 * the last one on real folders.
 */
#include "startup/recorded_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp932.h"
#include "support/temp_directory.h"

namespace cubbet {
namespace {

using namespace literals;
using Names = std::vector<std::string>;

TEST(RecordedPath, NamesOfThisServersAndOfTheWindowsServersPaths) {
  const struct {
    std::string text;
    bool windows;
    Names names;
  } cases[] = {
      {"/srv/site/Cubbet_Data", false, {"srv", "site", "Cubbet_Data"}},
      {"/srv//site/./data/", false, {"srv", "site", "data"}},
      // A backslash is a name's byte on this server.
      {"/srv/a\\b", false, {"srv", "a\\b"}},
      {"C:\\Inetpub\\wwwroot\\cubbet", true, {"C:", "Inetpub", "wwwroot", "cubbet"}},
      {"d:/Cubbet/Data\\", true, {"d:", "Cubbet", "Data"}},
      // 0x5C as the trail byte of 表 and ソ separates nothing.
      {"C:\\表示\\ソフト\\cubbet"_sj, true, {"C:", "表示"_sj, "ソフト"_sj, "cubbet"}},
  };
  for (const auto& c : cases) {
    const RecordedPath path = ParseRecordedPath(c.text);
    EXPECT_EQ(path.windows, c.windows) << c.text;
    EXPECT_EQ(path.names, c.names) << c.text;
  }
}

// nullopt means not below, while an empty list means the folder itself. Whole names are compared,
// so /srv/site2 is not below /srv/site, and a path with .. is refused although its first two names
// match.
TEST(RecordedPath, NamesBelowAFolderCompareAsTheirServerComparesThem) {
  const struct {
    std::string path;
    std::string folder;
    std::optional<Names> below;
  } cases[] = {
      {"/srv/site/Cubbet_Data", "/srv/site", Names{"Cubbet_Data"}},
      {"/srv/site", "/srv/site", Names{}},
      {"/srv/site/Cubbet_Data", "/srv/Site", std::nullopt},
      {"/srv/site2/data", "/srv/site", std::nullopt},
      {"/srv/site/../etc", "/srv/site", std::nullopt},
      {"/srv", "/srv/site", std::nullopt},
      {"C:\\INETPUB\\Cubbet\\CUBBET_DATA", "c:\\inetpub\\cubbet", Names{"CUBBET_DATA"}},
      {"C:\\Cubbet\\Data", "D:\\Cubbet", std::nullopt},
      {"C:\\Cubbet\\Data", "/Cubbet", std::nullopt},
      // Only single-byte letters fold: ア (0x83 0x41) is not ャ (0x83 0x61).
      {"C:\\ア\\data"_sj, "C:\\ャ"_sj, std::nullopt},
      {"C:\\ｱbc\\data"_sj, "C:\\ｱBC"_sj, Names{"data"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NamesBelow(ParseRecordedPath(c.path), ParseRecordedPath(c.folder)), c.below)
        << c.path << " below " << c.folder;
  }
}

TEST(RecordedPath, AWindowsNameTakesTheEntryOfAnyAsciiCaseWhenNoneMatchesExactly) {
  testing::TempDirectory site;
  // This folder and the next differ in case alone, so the test needs a file system that tells case
  // apart.
  std::filesystem::create_directories(site.path() / "Cubbet_Data" / "_1_");
  std::filesystem::create_directories(site.path() / "cubbet_data");
  std::filesystem::create_directories(site.path() / "表示"_sj);
  const std::string root = site.str();
  EXPECT_EQ(PlaceBelow(root, {"cubbet_data"}, true), root + "/cubbet_data");
  EXPECT_EQ(PlaceBelow(root, {"Cubbet_Data", "_1_"}, true), root + "/Cubbet_Data/_1_");
  // With the exact entry gone, a single folder is left that CUBBET_DATA can match by folding case.
  std::filesystem::remove(site.path() / "cubbet_data");
  EXPECT_EQ(PlaceBelow(root, {"CUBBET_DATA", "_1_"}, true), root + "/Cubbet_Data/_1_");
  EXPECT_EQ(PlaceBelow(root, {"表示"_sj}, true), root + "/" + "表示"_sj);
  // This server's names are taken as they are, and a name that nothing matches too.
  EXPECT_EQ(PlaceBelow(root, {"CUBBET_DATA"}, false), root + "/CUBBET_DATA");
  // Once a name has no entry, the names after it are still joined as given.
  EXPECT_EQ(PlaceBelow(root, {"Gone", "data"}, true), root + "/Gone/data");
}

}  // namespace
}  // namespace cubbet
